#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QRegExp>
#include <QSvgRenderer>

#include "quihelper.h"

namespace {

QString programDir()
{
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    // Before the application object exists Qt has no answer; the kernel does.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

}  // namespace

QString QUIHelper::appPath()
{
    // Filled once; a function-local static makes a first use off the GUI
    // thread harmless.
    static const QString path = programDir();
    return path;
}

void QUIHelper::checkPath(const QString &dirName)
{
    QString path = dirName;
    if (path.startsWith(QLatin1String("./"))) {
        path = appPath() + path.mid(1);
    } else if (!path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1String(":/")) &&
               !path.contains(QLatin1String(":\\"))) {
        path = appPath() + QLatin1Char('/') + path;
    }

    QDir dir(path);
    if (!dir.exists()) {
        dir.mkpath(path);
    }
}

QString QUIHelper::urlToIp(const QString &url)
{
    QRegExp regExp(QStringLiteral(
        "((?:(?:25[0-5]|2[0-4]\\d|[01]?\\d?\\d)\\.){3}(?:25[0-5]|2[0-4]\\d|[01]?\\d?\\d))"));
    const int start = regExp.indexIn(url);
    const int length = regExp.matchedLength();
    // No match gives -1 and -1, and mid(-1, -1) is the whole text.
    return url.mid(start, length);
}

QPixmap QUIHelper::svg2pix(const QString &file, const QSize &size)
{
    QPixmap pixmap(size);
    if (pixmap.isNull()) {
        return pixmap;
    }
    pixmap.fill(Qt::transparent);

    // A missing file would only make the renderer complain; it stays transparent.
    if (!QFile::exists(file)) {
        return pixmap;
    }
    QSvgRenderer renderer(file);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    return pixmap;
}

QIcon QUIHelper::svg2ico(const QString &file, const QSize &size)
{
    return QIcon(svg2pix(file, size));
}

void QUIHelper::setSvgIcon(QAbstractButton *btn, const QString &file)
{
    if (!btn) {
        return;
    }
    btn->setIcon(svg2ico(file, btn->size()));
}

namespace {

QSize squareIconSize(int width, int height, int iconSize)
{
    const int side = iconSize == 0 ? qMin(width, height) : iconSize;
    return QSize(side, side);
}

}  // namespace

void QUIHelper::setSvgIcon(QAbstractButton *btn, const QString &file, int width, int height, int iconSize)
{
    if (!btn) {
        return;
    }
    const QSize size = squareIconSize(width, height, iconSize);
    btn->setIconSize(size);
    btn->setIcon(svg2ico(file, size));
}

void QUIHelper::setSvgIcon(QAbstractButton *btn, const QString &file, const QString &fileDisabled,
                           int width, int height, int iconSize)
{
    if (!btn) {
        return;
    }
    const QSize size = squareIconSize(width, height, iconSize);
    btn->setIconSize(size);

    QIcon icon;
    icon.addPixmap(svg2pix(file, size), QIcon::Normal, QIcon::Off);
    icon.addPixmap(svg2pix(fileDisabled, size), QIcon::Disabled, QIcon::Off);
    btn->setIcon(icon);
}

void QUIHelper::setSvgIcon(QLabel *lab, const QString &file)
{
    if (!lab) {
        return;
    }
    lab->setPixmap(svg2pix(file, lab->size()));
}

void QUIHelper::setSvgIcon(QLabel *lab, const QString &file, const QSize &size)
{
    if (!lab) {
        return;
    }
    lab->setPixmap(svg2pix(file, size));
}
