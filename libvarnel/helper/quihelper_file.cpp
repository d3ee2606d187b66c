#include <QFile>
#include <QFileInfo>

#include "quihelper.h"
#include "quihelperfile.h"

bool QUIHelper::isPathExist(const QString &path)
{
    return QFileInfo(path).isDir();
}

QString QUIHelper::folderName(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.left(slash);
}

QString QUIHelper::getFileNameWithExtension(const QString &path)
{
    const int separator = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(separator + 1);
}

bool QUIHelper::copyFile(const QString &sourceFile, const QString &targetFile)
{
    return QUIHelperFile::copyFile(sourceFile, targetFile);
}

void QUIHelper::deleteDirectory(const QString &path)
{
    QUIHelperFile::deleteDirectory(path);
}

unsigned long long QUIHelper::getDirFileSize(const QString &path)
{
    return QUIHelperFile::getDirFileSize(path);
}

void QUIHelper::traverseFiles(const QString &path, QStringList &files)
{
    QUIHelperFile::traverseFiles(path, files);
}

bool QUIHelper::isFileOpened(const QString &file)
{
    return QUIHelperFile::isFileOpened(file);
}

bool QUIHelper::checkIniFile(const QString &file)
{
    QFile ini(file);
    if (ini.size() == 0 || !ini.open(QIODevice::ReadOnly)) {
        return false;
    }
    while (!ini.atEnd()) {
        QByteArray line = ini.readLine();
        line.replace('\r', QByteArray());
        line.replace('\n', QByteArray());
        const QList<QByteArray> parts = line.split('=');
        if (parts.size() == 2 && parts.at(1).isEmpty()) {
            return false;
        }
    }
    return true;
}

void QUIHelper::initFile(const QString &sourceFile, const QString &targetFile)
{
    const QFileInfo target(targetFile);
    if (target.exists() && target.size() > 0) {
        return;
    }
    QFile::remove(targetFile);
    copyFile(sourceFile, targetFile);
}

void QUIHelper::initDb(const QString &dbName)
{
    initFile(QStringLiteral(":/%1.db").arg(appName()), dbName);
}

QStringList QUIHelper::getFolderFileNames(const QStringList &filter)
{
    return QUIHelperFile::getFolderFileNames(filter);
}

void QUIHelper::initOpenFileDialog(const QString &acceptText, const QString &rejectText, const QString &lookInText,
                                   const QString &fileNameText, const QString &fileTypeText)
{
    QUIHelperFile::initOpenFileDialog(acceptText, rejectText, lookInText, fileNameText, fileTypeText);
}

QString QUIHelper::getOpenFileName(const QString &title, const QString &filter, const QString &dirName,
                                   QWidget *parent, int width, int height)
{
    return QUIHelperFile::getOpenFileName(title, filter, dirName, parent, width, height);
}

QString QUIHelper::getSaveFileName(const QString &title, const QString &filter, const QString &dirName,
                                   const QString &fileName, QWidget *parent, int width, int height)
{
    return QUIHelperFile::getSaveFileName(title, filter, dirName, fileName, parent, width, height);
}

QString QUIHelper::getExistingDirectory(const QString &dirName, bool native, int width, int height)
{
    return QUIHelperFile::getExistingDirectory(dirName, native, width, height);
}
