#include "mountpoint.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <sys/stat.h>

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
QString unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code >= 0 && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

bool deviceOf(const QByteArray &path, dev_t *device)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    *device = info.st_dev;
    return true;
}

}  // namespace

namespace MountPoint {

QStringList mountPointsOf(const QByteArray &mountinfo)
{
    QStringList points;
    for (const QByteArray &line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 5) {
            points.append(unescape(fields.at(4)));
        }
    }
    return points;
}

bool isMountPoint(const QString &folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    const QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty()) {
        return false;
    }
    if (path == QLatin1String("/")) {
        return true;
    }
    dev_t own = 0;
    dev_t parent = 0;
    if (!deviceOf(QFile::encodeName(path), &own)) {
        return false;
    }
    if (deviceOf(QFile::encodeName(path + QStringLiteral("/..")), &parent) && own != parent) {
        return true;
    }
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) && mountPointsOf(table.readAll()).contains(path);
}

}  // namespace MountPoint
