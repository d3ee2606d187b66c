#ifndef QUIHELPERFILE_H
#define QUIHELPERFILE_H

// File operations and file dialogs behind the QUIHelper operations of the
// same names. Listings skip hidden entries, do not descend into symbolic
// links to folders and go by name, ignoring case.

#include <QString>
#include <QStringList>

#include "varnel_global.h"

class QWidget;

class VARNEL_EXPORT QUIHelperFile
{
public:
    static bool copyFile(const QString &sourceFile, const QString &targetFile);
    static void deleteDirectory(const QString &path);
    static unsigned long long getDirFileSize(const QString &path);
    static void traverseFiles(const QString &path, QStringList &files);
    static bool isFileOpened(const QString &file);

    static QStringList getFolderFileNames(const QStringList &filter);
    // Texts of the accept and reject buttons and of the look-in, file-name and
    // file-type labels for every later dialog; an empty text keeps Qt's own.
    static void initOpenFileDialog(const QString &acceptText, const QString &rejectText, const QString &lookInText,
                                   const QString &fileNameText, const QString &fileTypeText);
    static QString getOpenFileName(const QString &title, const QString &filter, const QString &dirName,
                                   QWidget *parent, int width, int height);
    static QString getSaveFileName(const QString &title, const QString &filter, const QString &dirName,
                                   const QString &fileName, QWidget *parent, int width, int height);
    static QString getExistingDirectory(const QString &dirName, bool native, int width, int height);
};

#endif  // QUIHELPERFILE_H
