// The reader of the agent's 17-digit local times, with the input as text
// and, when it is a number, as a JSON integer; a time it accepts must
// write back to the same digits unless the local zone repeats that hour.
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core_cloud/qorv/qorvhistorytime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    qint64 seconds = 0;
    if (QorvHistoryTime::toSeconds(text, seconds)) {
        // Whole seconds: the milliseconds are not part of the span.
        const qint64 back = QorvHistoryTime::toNumber(QDateTime::fromSecsSinceEpoch(seconds));
        if (back / 1000 != text.trimmed().toLongLong() / 1000 && back != 0) {
            // A repeated hour maps two readings to one instant; anything else is a fault.
            const QDateTime again = QDateTime::fromSecsSinceEpoch(seconds);
            if (again.offsetFromUtc() == again.addSecs(-7200).offsetFromUtc()) std::abort();
        }
    }
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (ok) QorvHistoryTime::toSeconds(QVariant(number), seconds);
    return 0;
}
