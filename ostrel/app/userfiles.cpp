#include "userfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace userfiles {

namespace {

bool needsEncoding(const QString &name)
{
    if (name.startsWith(QLatin1Char('.'))) {
        return true;
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('%') ||
            c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString encodedName(const QString &userName)
{
    if (!needsEncoding(userName)) {
        return userName;
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(userName, QByteArray(), QByteArrayLiteral(".~")));
}

QString dbPath(const QString &configDir, const QString &prefix, const QString &userName)
{
    const QString folder = QDir::cleanPath(QDir(configDir).absolutePath());
    const QString fileName = prefix + encodedName(userName) + QStringLiteral(".db");
    const QString path = folder + QLatin1Char('/') + fileName;
    const QFileInfo info(path);
    if (QDir::cleanPath(info.absolutePath()) != folder || info.fileName() != fileName) {
        return QString();
    }
    return path;
}

}  // namespace userfiles
