#include "quihelperfile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <cstdlib>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries a listing sees: no hidden ones, no "." and "..", by name ignoring case.
QFileInfoList listEntries(const QString &path, QDir::Filters kinds)
{
    return QDir(path).entryInfoList(kinds | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

bool isRealDir(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}

struct DialogTexts {
    std::mutex mutex;
    QString accept, reject, lookIn, fileName, fileType;
};

DialogTexts &dialogTexts()
{
    static DialogTexts texts;
    return texts;
}

void prepareDialog(QFileDialog &dialog, const QString &title, const QString &dirName, bool native, int width,
                   int height)
{
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setWindowTitle(title);
    {
        DialogTexts &texts = dialogTexts();
        std::lock_guard<std::mutex> lock(texts.mutex);
        const struct {
            QFileDialog::DialogLabel label;
            const QString &text;
        } labels[] = {{QFileDialog::Accept, texts.accept},
                      {QFileDialog::Reject, texts.reject},
                      {QFileDialog::LookIn, texts.lookIn},
                      {QFileDialog::FileName, texts.fileName},
                      {QFileDialog::FileType, texts.fileType}};
        for (const auto &entry : labels) {
            if (!entry.text.isEmpty()) {
                dialog.setLabelText(entry.label, entry.text);
            }
        }
    }
    if (!dirName.isEmpty()) {
        dialog.setDirectory(dirName);
    }
    if (width > 0 && height > 0) {
        dialog.setFixedSize(width, height);
    }
    dialog.setOption(QFileDialog::DontUseNativeDialog, !native);
    dialog.setOption(QFileDialog::ReadOnly, true);
}

QString runDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted) {
        return QString();
    }
    return dialog.selectedFiles().value(0);
}

// Whether a process other than this one has the file (device and inode) open.
bool openedByOtherProcess(dev_t device, ino_t inode)
{
    DIR *proc = ::opendir("/proc");
    if (!proc) {
        return false;
    }
    const pid_t self = ::getpid();
    bool found = false;
    while (!found) {
        const dirent *entry = ::readdir(proc);
        if (!entry) {
            break;
        }
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) {
            continue;
        }
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR *fds = ::opendir(fdDir.c_str());
        if (!fds) {
            continue;  // another user's process, or gone already
        }
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') {
                continue;
            }
            struct stat st {};
            const std::string link = fdDir + '/' + fd->d_name;
            if (::stat(link.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

// Whether any open file description holds an advisory record lock on the file.
bool lockedByOther(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;  // conflicts with read and write locks alike
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace

bool QUIHelperFile::copyFile(const QString &sourceFile, const QString &targetFile)
{
    QFile::copy(sourceFile, targetFile);

    // Owner read and write on top of what the file has: a copy of a read-only
    // resource must stay usable (a write-only mode would make it unreadable).
    const QByteArray target = QFile::encodeName(targetFile);
    struct stat st {};
    if (::stat(target.constData(), &st) != 0) {
        return false;
    }
    return ::chmod(target.constData(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

void QUIHelperFile::deleteDirectory(const QString &path)
{
    QDir dir(path);
    if (!dir.exists()) {
        return;
    }
    for (const QFileInfo &info : listEntries(path, QDir::AllEntries | QDir::System)) {
        if (isRealDir(info)) {
            deleteDirectory(info.absoluteFilePath());
            dir.rmdir(info.fileName());
        } else {
            // Files, and links themselves: never what a link points to.
            QFile::remove(info.absoluteFilePath());
        }
    }
}

unsigned long long QUIHelperFile::getDirFileSize(const QString &path)
{
    unsigned long long size = 0;
    for (const QFileInfo &info : listEntries(path, QDir::Files)) {
        size += static_cast<unsigned long long>(info.size());
    }
    for (const QFileInfo &info : listEntries(path, QDir::Dirs)) {
        if (isRealDir(info)) {
            size += getDirFileSize(info.absoluteFilePath());
        }
    }
    return size;
}

void QUIHelperFile::traverseFiles(const QString &path, QStringList &files)
{
    for (const QFileInfo &info : listEntries(path, QDir::Files)) {
        files << info.absoluteFilePath();
    }
    for (const QFileInfo &info : listEntries(path, QDir::Dirs)) {
        if (isRealDir(info)) {
            traverseFiles(info.absoluteFilePath(), files);
        }
    }
}

bool QUIHelperFile::isFileOpened(const QString &file)
{
    // Renaming an open file succeeds here, so instead look for another
    // process with the file open, then for an advisory lock on it. The file
    // itself is never touched.
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (file.isEmpty() || ::stat(path.constData(), &st) != 0) {
        return true;
    }
    return openedByOtherProcess(st.st_dev, st.st_ino) || lockedByOther(path);
}

QStringList QUIHelperFile::getFolderFileNames(const QStringList &filter)
{
    const QString path = QFileDialog::getExistingDirectory(nullptr, QString(), QString(), QFileDialog::ShowDirsOnly);
    if (path.isEmpty() || !QDir(path).exists()) {
        return QStringList();
    }
    return QDir(path).entryList(filter, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

void QUIHelperFile::initOpenFileDialog(const QString &acceptText, const QString &rejectText,
                                       const QString &lookInText, const QString &fileNameText,
                                       const QString &fileTypeText)
{
    DialogTexts &texts = dialogTexts();
    std::lock_guard<std::mutex> lock(texts.mutex);
    texts.accept = acceptText;
    texts.reject = rejectText;
    texts.lookIn = lookInText;
    texts.fileName = fileNameText;
    texts.fileType = fileTypeText;
}

QString QUIHelperFile::getOpenFileName(const QString &title, const QString &filter, const QString &dirName,
                                       QWidget *parent, int width, int height)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    prepareDialog(dialog, title, dirName, false, width, height);
    if (!filter.isEmpty()) {
        dialog.setNameFilter(filter);
    }
    return runDialog(dialog);
}

QString QUIHelperFile::getSaveFileName(const QString &title, const QString &filter, const QString &dirName,
                                       const QString &fileName, QWidget *parent, int width, int height)
{
    QFileDialog dialog(parent);
    prepareDialog(dialog, title, dirName, false, width, height);
    if (!filter.isEmpty()) {
        dialog.setNameFilter(filter);
    }
    dialog.selectFile(fileName);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    return runDialog(dialog);
}

QString QUIHelperFile::getExistingDirectory(const QString &dirName, bool native, int width, int height)
{
    QFileDialog dialog;
    prepareDialog(dialog, QString::fromUtf8("选择目录"), dirName, native,
                  width, height);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return runDialog(dialog);
}
