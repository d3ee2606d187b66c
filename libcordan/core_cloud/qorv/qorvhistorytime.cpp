#include "core_cloud/qorv/qorvhistorytime.h"

#include <QDate>
#include <QTime>

namespace QorvHistoryTime {

qint64 toNumber(const QDateTime& time) {
    if (!time.isValid()) return 0;
    const QDateTime local = time.toLocalTime();
    return local.toString(QStringLiteral("yyyyMMddhhmmsszzz")).toLongLong();
}

bool toSeconds(const QVariant& value, qint64& seconds) {
    QString digits;
    if (value.type() == QVariant::String) {
        digits = value.toString().trimmed();
    } else if (value.type() == QVariant::LongLong || value.type() == QVariant::ULongLong ||
               value.type() == QVariant::Int) {
        digits = QString::number(value.toLongLong());
    } else {
        return false;  // a double cannot hold 17 digits exactly
    }
    if (digits.size() != 17) return false;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // A year below 1000 writes back as a number of fewer than 17 digits.
    if (digits.at(0) == QLatin1Char('0')) return false;
    auto field = [&](int from, int length) { return digits.midRef(from, length).toInt(); };
    const QDate date(field(0, 4), field(4, 2), field(6, 2));
    const QTime clock(field(8, 2), field(10, 2), field(12, 2), field(14, 3));
    if (!date.isValid() || !clock.isValid()) return false;
    const QDateTime local(date, clock, Qt::LocalTime);
    if (!local.isValid()) return false;  // inside a daylight-saving gap
    // Floor, not truncation: 1969-12-31 23:59:59.500 UTC is second -1, not 0.
    const qint64 msecs = local.toMSecsSinceEpoch();
    seconds = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    return true;
}

}  // namespace QorvHistoryTime
