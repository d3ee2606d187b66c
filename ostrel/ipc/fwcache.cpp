#include "fwcache.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ostrel/privatefolder.h"

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

FwCache::FwCache(const QString &root)
{
    const QString base =
        root.isEmpty() ? QString::fromStdString(ostrel::dataprotect::defaultCacheFolder()) : QDir::cleanPath(root);
    firmware = base + QStringLiteral("/Firmware");
    tmp = base + QStringLiteral("/Tmp");
}

QString FwCache::imagePath(const QString &model, const QString &version) const
{
    return firmware + QLatin1Char('/') + model + QLatin1Char('/') + version;
}

QString FwCache::tempPath(const QString &model, const QString &version) const
{
    return tmp + QLatin1Char('/') + model + QLatin1Char('_') + version + QStringLiteral("_temp");
}

bool FwCache::ready(QString &error) const
{
    for (const QString &folder : {firmware, tmp}) {
        const std::string path = folder.toStdString();
        std::string why;
        if (!ostrel::dataprotect::makePrivateFolders(path, why) || !ostrel::dataprotect::checkPrivateFolder(path, why)) {
            error = QString::fromStdString(why);
            return false;
        }
    }
    return true;
}

int FwCache::createExclusive(const QString &path, QString &error)
{
    std::string why;
    const int fd = ostrel::dataprotect::createPrivateFile(QFile::encodeName(path).toStdString(), why);
    if (fd < 0) {
        error = QString::fromLocal8Bit(why.c_str());
    }
    return fd;
}

bool FwCache::moveIntoPlace(const QString &temp, const QString &model, const QString &version, QString &error) const
{
    const QByteArray from = QFile::encodeName(temp);
    const QString folder = firmware + QLatin1Char('/') + model;
    bool ok = true;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot make %1: %2").arg(folder, errnoText());
        ok = false;
    } else if (::link(from.constData(), QFile::encodeName(imagePath(model, version)).constData()) != 0) {
        // An image already there is kept.
        error = QStringLiteral("copy to %1 fail: %2").arg(imagePath(model, version), errnoText());
        ok = false;
    }
    ::unlink(from.constData());
    return ok;
}

bool FwCache::removeInside(const QString &path, QString &error) const
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    if (info.isSymLink() || !info.isDir()) {
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            error = QStringLiteral("remove %1 fail: %2").arg(path, errnoText());
            return false;
        }
        return true;
    }
    const QString inside = QFileInfo(firmware).canonicalFilePath() + QLatin1Char('/');
    if (!info.canonicalFilePath().startsWith(inside)) {
        error = QStringLiteral("refused to remove %1: outside %2").arg(path, firmware);
        return false;
    }
    // Links met inside are removed as links, never followed.
    if (!QDir(path).removeRecursively()) {
        error = QStringLiteral("remove %1 fail").arg(path);
        return false;
    }
    return true;
}
