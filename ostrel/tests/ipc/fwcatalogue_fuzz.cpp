// The firmware catalogue reader on arbitrary bytes: nothing crashes, and
// every entry it keeps has names that are safe as path parts and a pin that
// is empty or 64 hex digits.

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ipc/fwcatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static int serial = 0;
    // A new name each time: the INI reader keeps files it has read by name.
    const QString path = dir.filePath(QStringLiteral("version-%1.ini").arg(serial++));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    static const QRegularExpression pin(QStringLiteral("^([0-9a-f]{64})?$"));
    for (const SrvFwInfo &info : fwcatalogue::read(path)) {
        if (!fwcatalogue::isPlainName(info.model) || !fwcatalogue::isPlainName(info.version) ||
            info.model.contains(QLatin1Char('/')) || info.version == QLatin1String("..") ||
            !pin.match(info.sha256).hasMatch()) {
            std::abort();
        }
    }
    QFile::remove(path);
    return 0;
}
