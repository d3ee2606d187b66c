// Any device text gives one folder directly below the root, or a refusal.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "utils/devicefolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QString root = QStringLiteral("/mnt/rec/Ostrel_Record");
    QString out;
    if (!DeviceFolder::join(root, text, &out)) {
        if (!DeviceFolder::part(text).isEmpty()) {
            std::abort();  // a usable name must join
        }
        return 0;
    }
    const QString name = out.mid(root.size() + 1);
    if (!out.startsWith(root + QLatin1Char('/')) || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name == QLatin1String(".") || name == QLatin1String("..") || name != DeviceFolder::part(text)) {
        std::abort();
    }
    return 0;
}
