// File and folder operations, the in-use test, settings-file check,
// first-run copies and the file dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helper/quihelper.h"
#include "testgui/helpertest.h"

namespace {

using helpertest::readFile;
using helpertest::writeFile;

// Gives the twelve permission bits without the file type, so that 0100644 becomes 0644. A file
// that cannot be examined gives 0, which a comparison with a real mode will then reject. Links are
// followed, because stat and not lstat is used.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// ---- names ----

TEST(FileNames, FolderAndFileParts)
{
    struct Row {
        const char *path;
        const char *folder;
        const char *file;
    };
    // The folder is what stands before the last forward slash, and a path without one comes back
    // whole. The file part is also cut at a backslash. So D:\rec\b.tar.gz stays complete as a
    // folder but gives b.tar.gz as a file, and /rec/sub/ has an empty file name.
    const Row rows[] = {
        {"D:/rec/a.mp4", "D:/rec", "a.mp4"},
        {"a.mp4", "a.mp4", "a.mp4"},
        {"/x", "", "x"},
        {"D:\\rec\\b.tar.gz", "D:\\rec\\b.tar.gz", "b.tar.gz"},
        {"/rec/sub/", "/rec/sub", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(QUIHelper::folderName(QString::fromLatin1(row.path)), QString::fromLatin1(row.folder)) << row.path;
        EXPECT_EQ(QUIHelper::getFileNameWithExtension(QString::fromLatin1(row.path)), QString::fromLatin1(row.file))
            << row.path;
    }
}

// ---- a temporary tree ----

class FileTreeTest : public ::testing::Test
{
protected:
    // Builds a new tree for each test, so a test may delete or change whatever it likes. A failed
    // ASSERT in here keeps the test body from running on half a tree.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QStringLiteral("/root");
        outside = tmp.path() + QStringLiteral("/outside");
        for (const char *dir : {"root/sub/deeper", "root/Sub2", "root/.hiddendir", "outside"}) {
            ASSERT_TRUE(QDir().mkpath(tmp.path() + QLatin1Char('/') + QLatin1String(dir)));
        }
        // The sizes are chosen so that the total tells which file was wrongly counted: the hidden
        // ones would add 7 or 100, the one behind the link 4. When adding a file, adjust the sums
        // and listings in the tests below.
        const struct {
            const char *path;
            int size;
        } files[] = {{"root/a.txt", 3},       {"root/B.txt", 5},       {"root/.hidden", 7},
                     {"root/sub/c.bin", 10},  {"root/sub/deeper/d", 1}, {"root/Sub2/e", 2},
                     {"root/.hiddendir/f", 100}, {"outside/precious", 4}};
        for (const auto &file : files) {
            ASSERT_TRUE(writeFile(tmp.path() + QLatin1Char('/') + QLatin1String(file.path), QByteArray(file.size, 'x')));
        }
        // A link to a folder outside the tree: never followed, never emptied.
        ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));
    }

    // Removes the whole tree when the fixture object is destroyed, also after a failed test.
    QTemporaryDir tmp;
    QString root, outside;
};

TEST_F(FileTreeTest, SizesAndListingsSkipHiddenEntriesAndLinkedFolders)
{
    // The visible files add up to 21 bytes. The 7 bytes of .hidden, the 100 inside .hiddendir and
    // the 4 behind the link are left out.
    EXPECT_EQ(QUIHelper::getDirFileSize(root), 3u + 5u + 10u + 1u + 2u);
    EXPECT_EQ(QUIHelper::getDirFileSize(root + QStringLiteral("/Sub2")), 2u);
    EXPECT_EQ(QUIHelper::getDirFileSize(tmp.path() + QStringLiteral("/missing")), 0u);
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/empty")));
    EXPECT_EQ(QUIHelper::getDirFileSize(tmp.path() + QStringLiteral("/empty")), 0u);

    // The list starts with an entry to show that traverseFiles appends to what is there and does
    // not clear it.
    QStringList files{QStringLiteral("kept")};
    QUIHelper::traverseFiles(root, files);
    // The order is fixed as well: the files of a folder come before those of its subfolders, and
    // names sort without regard to case, so a.txt precedes B.txt and sub precedes Sub2.
    const QStringList expected = {QStringLiteral("kept"),
                                  root + QStringLiteral("/a.txt"),
                                  root + QStringLiteral("/B.txt"),
                                  root + QStringLiteral("/sub/c.bin"),
                                  root + QStringLiteral("/sub/deeper/d"),
                                  root + QStringLiteral("/Sub2/e")};
    EXPECT_EQ(files, expected);

    EXPECT_TRUE(QUIHelper::isPathExist(root));
    // A file at that path does not count, only a folder does.
    EXPECT_FALSE(QUIHelper::isPathExist(root + QStringLiteral("/a.txt")));
    EXPECT_FALSE(QUIHelper::isPathExist(tmp.path() + QStringLiteral("/missing")));
}

TEST_F(FileTreeTest, DeleteDirectoryEmptiesTheFolderButKeepsItAndHiddenEntries)
{
    QUIHelper::deleteDirectory(root);
    EXPECT_TRUE(QFileInfo(root).isDir());
    // The Hidden filter is needed to see the entries that should have survived, and sorting by
    // name makes the comparison independent of the order on disk.
    const QStringList left = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                      QDir::System, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral(".hidden"), QStringLiteral(".hiddendir")}));
    // The link itself is gone from the folder, but the file behind it must be untouched; following
    // the link while deleting would have destroyed it.
    EXPECT_EQ(readFile(outside + QStringLiteral("/precious")), QByteArray(4, 'x'));

    // A folder that does not exist is accepted silently and must not be created by the call.
    QUIHelper::deleteDirectory(tmp.path() + QStringLiteral("/missing"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/missing")));
}

TEST_F(FileTreeTest, CopyKeepsTheSourceModeAndAddsOwnerReadWrite)
{
    struct Row {
        mode_t source;
        mode_t expected;
    };
    // The expected mode is the source mode with 0600 added: 0444 becomes 0644, 0500 becomes 0700
    // and 0404 becomes 0604. Modes that already include both owner bits, 0755 and 0640, stay as
    // they are.
    const Row rows[] = {{0444, 0644}, {0755, 0755}, {0500, 0700}, {0640, 0640}, {0404, 0604}};
    for (const Row &row : rows) {
        const QString source = tmp.path() + QStringLiteral("/src-%1").arg(row.source, 0, 8);
        const QString target = tmp.path() + QStringLiteral("/dst-%1").arg(row.source, 0, 8);
        ASSERT_TRUE(writeFile(source, "content"));
        // The mode is set after writing, since an ordinary user could not open a 0444 file for
        // writing. Using chmod also keeps the umask from altering the value.
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), row.source), 0);
        EXPECT_TRUE(QUIHelper::copyFile(source, target));
        EXPECT_EQ(readFile(target), QByteArray("content"));
        EXPECT_EQ(modeOf(target), row.expected) << std::oct << row.source;
    }
}

TEST_F(FileTreeTest, CopyNeverOverwrites)
{
    const QString source = root + QStringLiteral("/a.txt");
    const QString writable = tmp.path() + QStringLiteral("/writable");
    ASSERT_TRUE(writeFile(writable, "old"));
    // An existing target counts as success, so true does not mean that the content was copied. A
    // caller that needs the new content has to remove the target first.
    EXPECT_TRUE(QUIHelper::copyFile(source, writable));
    EXPECT_EQ(readFile(writable), QByteArray("old"));

    // A read-only target is not replaced either, but becomes owner-writable.
    const QString readOnly = tmp.path() + QStringLiteral("/readonly");
    ASSERT_TRUE(writeFile(readOnly, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    EXPECT_TRUE(QUIHelper::copyFile(source, readOnly));
    EXPECT_EQ(readFile(readOnly), QByteArray("old"));
    EXPECT_EQ(modeOf(readOnly), mode_t(0644));

    // A missing source is the case that gives false, and it must not leave an empty target behind.
    EXPECT_FALSE(QUIHelper::copyFile(tmp.path() + QStringLiteral("/missing"), tmp.path() + QStringLiteral("/none")));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/none")));
}

TEST_F(FileTreeTest, InitFileReplacesOnlyAMissingOrEmptyTarget)
{
    const QString source = root + QStringLiteral("/B.txt");
    struct Row {
        const char *name;
        const char *content;  // null: no target before the call
        QByteArray expected;
    };
    const Row rows[] = {
        {"missing", nullptr, QByteArray(5, 'x')},
        {"empty", "", QByteArray(5, 'x')},
        {"filled", "mine", QByteArray("mine")},
    };
    for (const Row &row : rows) {
        const QString target = tmp.path() + QLatin1Char('/') + QLatin1String(row.name);
        // Tests the pointer, not the text: the row with an empty string does create a file, one of
        // zero bytes, while the null row leaves the target missing.
        if (row.content) {
            ASSERT_TRUE(writeFile(target, row.content));
        }
        QUIHelper::initFile(source, target);
        // initFile returns nothing, so its effect is judged by the content: the 5 bytes of B.txt
        // in the first two rows, and the unchanged text in the third.
        EXPECT_EQ(readFile(target), row.expected) << row.name;
    }
}

TEST_F(FileTreeTest, InitDbCopiesTheProgramsTemplate)
{
    helpertest::ensureApp();
    const QString db = tmp.path() + QStringLiteral("/app.db");
    // Only the target is passed, so initDb has to find the template resource by itself.
    QUIHelper::initDb(db);
    QFile resource(QStringLiteral(":/varnel_helper_file_test.db"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(readFile(db), resource.readAll());
    // Files in the Qt resource system are read-only, and a plain copy would inherit that. The
    // database must be writable by its owner; the other bits are left open.
    EXPECT_EQ(modeOf(db) & 0600, mode_t(0600));
}

// ---- settings-file check ----

TEST(CheckIniFile, KeysWithoutValueMakeItUnusable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char *content;
        bool usable;
    };
    // A line counts against the file when splitting it at the equals sign gives exactly two parts
    // and the second is empty. "Mode=" and "=" therefore fail, with or without a line end and also
    // with \r\n, while "no sign at all" has one part and passes. An empty file is unusable too.
    const Row rows[] = {
        {"[System]\nLanguage=zh_cn\n", true},
        {"[System]\nLanguage=zh_cn\nMode=\n", false},
        {"[System]\r\nMode=\r\n", false},
        {"a==b\n", true},  // three parts: does not count
        {"=\n", false},
        {"no sign at all", true},
        {"Last=", false},
        {"", false},
    };
    int index = 0;
    for (const Row &row : rows) {
        const QString path = dir.path() + QStringLiteral("/%1.ini").arg(index++);
        ASSERT_TRUE(writeFile(path, row.content));
        EXPECT_EQ(QUIHelper::checkIniFile(path), row.usable) << "[" << row.content << "]";
    }
    EXPECT_FALSE(QUIHelper::checkIniFile(dir.path() + QStringLiteral("/missing.ini")));
}

// ---- in-use test ----

TEST(IsFileOpened, MissingHeldAndFreeFiles)
{
    // The application object is created before QProcess is used further down.
    helpertest::ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/video.mp4");
    // A missing file is reported as opened, so true means "not available" and not necessarily
    // "held by somebody".
    EXPECT_TRUE(QUIHelper::isFileOpened(path));

    ASSERT_TRUE(writeFile(path, "data"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    EXPECT_FALSE(QUIHelper::isFileOpened(path));

    // Another process holds the file open on descriptor 3.
    QProcess holder;
    // The shell sees the path as $0, which avoids quoting it inside the script. It prints "ready"
    // after opening the file, so the wait below ends when the file is really held. The final exec
    // replaces the shell with sleep, which inherits descriptor 3 under the same process id, so
    // kill() ends the very process that holds the file.
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo ready; exec sleep 30"), path});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_TRUE(QUIHelper::isFileOpened(path));
    holder.kill();
    // Waiting for the end matters: the descriptor is released when the process is gone, not when
    // the signal is sent.
    holder.waitForFinished(10000);
    EXPECT_FALSE(QUIHelper::isFileOpened(path));

    // The probe leaves the file where it was.
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The same inode means that the file was not replaced by a copy. The listing below then shows
    // that it still has its name and that no helper file remains.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("video.mp4")});
    EXPECT_EQ(readFile(path), QByteArray("data"));
}

TEST(IsFileOpened, AdvisoryLockCounts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/locked.db");
    ASSERT_TRUE(writeFile(path, "data"));

    // Only this process has the file open, so only the lock can tell.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An open descriptor in the calling process does not count by itself; this sets the baseline
    // before the lock is taken.
    EXPECT_FALSE(QUIHelper::isFileOpened(path));
    // The zeroed fields matter: start 0 with length 0 covers the whole file, and l_pid has to be 0
    // for this kind of lock.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // An F_OFD_SETLK lock belongs to the open file description, so it conflicts with another open
    // of the file even inside the same process. A classic F_SETLK lock belongs to the process and
    // would not be noticed here.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_TRUE(QUIHelper::isFileOpened(path));
    ::close(fd);
    // Closing the last descriptor releases the lock, so the file is free again.
    EXPECT_FALSE(QUIHelper::isFileOpened(path));
}

// ---- dialogs ----

// Runs `then` once `ready` holds, looking at each turn of the event loop;
// after `patience` turns without it, runs `giveUp` instead. It waits on
// state, never for a time: the polls only set how often the state is read.
void whenReady(const std::function<bool()> &ready, const std::function<void()> &then,
               const std::function<void()> &giveUp, int patience = 1000)
{
    // The timer has no parent and cleans up after itself when the wait ends, whichever callback is
    // run.
    auto *poll = new QTimer;
    // The counter is on the heap because the callback outlives this function and holds its
    // captures as constants; through the pointer it can still count.
    auto *turns = new int(0);
    QObject::connect(poll, &QTimer::timeout, [poll, turns, ready, then, giveUp, patience] {
        const bool now = ready();
        // The state is read before the counter, so a condition that becomes true on the last turn
        // still wins. With a patience of 1000, the first 999 failed turns return here and the
        // 1000th gives up.
        if (!now && ++*turns < patience) {
            return;
        }
        // The timer is stopped before a callback runs. A callback may start another event loop,
        // and a further tick there would use the counter that has just been deleted. deleteLater
        // is needed because this code is running in the timer's own signal.
        poll->stop();
        poll->deleteLater();
        delete turns;
        if (now) {
            then();
        } else {
            giveUp();
        }
    });
    poll->start(10);
}

// Runs act on the next modal file dialog once it is shown. act closes it; a
// dialog still open when act is done with it is rejected so the test goes on.
void onDialog(const std::function<void(QFileDialog *)> &act)
{
    // Looked up anew on each use, since the dialog does not exist yet when the wait starts. The
    // cast gives null when no modal window is up or when it is of another kind.
    auto modalDialog = [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); };
    whenReady([modalDialog] { return modalDialog() && modalDialog()->isVisible(); },
              [modalDialog, act] {
                  // The dialog belongs to the code being tested and may be destroyed as soon as it
                  // closes. The guarded pointer then turns null, which the following wait takes as
                  // closed.
                  QPointer<QFileDialog> dialog(modalDialog());
                  act(dialog);
                  whenReady([dialog] { return !dialog || !dialog->isVisible(); }, [] {},
                            [dialog] {
                                ADD_FAILURE() << "the file dialog stayed open";
                                dialog->reject();
                            });
              },
              [] { ADD_FAILURE() << "no file dialog came up"; });
}

bool sameFiles(const QStringList &got, const QString &wanted)
{
    // Canonical paths make the comparison hold when the temporary folder is reached through a
    // link. The wanted file has to exist, because the canonical path of a missing file is empty.
    return got.size() == 1 && QFileInfo(got.first()).canonicalFilePath() == QFileInfo(wanted).canonicalFilePath();
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        ASSERT_TRUE(dir.isValid());
        // The names differ in case and extension so that filters and sorting can be told apart;
        // the subfolder must never show up among file names.
        ASSERT_TRUE(writeFile(dir.path() + QStringLiteral("/a.txt"), "a"));
        ASSERT_TRUE(writeFile(dir.path() + QStringLiteral("/B.TXT"), "b"));
        ASSERT_TRUE(writeFile(dir.path() + QStringLiteral("/c.log"), "c"));
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/sub")));
    }
    // The dialog texts set by initOpenFileDialog outlast a single dialog, so they are emptied
    // here; otherwise the texts from one test would appear in the next.
    void TearDown() override { QUIHelper::initOpenFileDialog({}, {}, {}, {}, {}); }

    QTemporaryDir dir;
};

TEST_F(DialogTest, OpenDialogIsPreparedAndGivesTheChosenFile)
{
    QUIHelper::initOpenFileDialog(QStringLiteral("Take"), QStringLiteral("Leave"), QStringLiteral("Where"),
                                  QStringLiteral("Name"), QStringLiteral("Kind"));
    const QString wanted = dir.path() + QStringLiteral("/a.txt");
    // Set by the callback to prove that it ran; without it, a dialog that never opened would skip
    // all the checks inside.
    bool seen = false;
    // Must be called before getOpenFileName, which blocks until the dialog closes. The timer
    // started here fires inside the dialog's own event loop, and the captured locals stay alive
    // for that whole time.
    onDialog([&](QFileDialog *dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open one"));
        EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Take"));
        EXPECT_EQ(dialog->labelText(QFileDialog::Reject), QStringLiteral("Leave"));
        EXPECT_EQ(dialog->labelText(QFileDialog::LookIn), QStringLiteral("Where"));
        EXPECT_EQ(dialog->labelText(QFileDialog::FileName), QStringLiteral("Name"));
        EXPECT_EQ(dialog->labelText(QFileDialog::FileType), QStringLiteral("Kind"));
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        // Equal minimum and maximum sizes are what makes the dialog fixed at the 500 by 400 passed
        // in.
        EXPECT_EQ(dialog->minimumSize(), QSize(500, 400));
        EXPECT_EQ(dialog->maximumSize(), QSize(500, 400));
        // The Qt dialog is required here: a native one would not offer the child widgets that are
        // looked up below.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Texts (*.txt)")});
        // Chosen as a user does, by its name in the file name field; the
        // dialog is accepted once it says that file is the selected one.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        EXPECT_NE(name, nullptr);
        if (name) {
            name->setText(QStringLiteral("a.txt"));
        }
        QPointer<QFileDialog> open(dialog);
        // If the field was not found or the name is not accepted, this wait runs out and rejects
        // the dialog, so the blocked call below still returns.
        whenReady([open, wanted] { return open && sameFiles(open->selectedFiles(), wanted); },
                  [open] { static_cast<QDialog *>(open.data())->accept(); },
                  [open] {
                      ADD_FAILURE() << "the dialog never had the file selected";
                      if (open) {
                          open->reject();
                      }
                  });
    });
    const QString chosen =
        QUIHelper::getOpenFileName(QStringLiteral("Open one"), QStringLiteral("Texts (*.txt)"), dir.path(), nullptr,
                                   500, 400);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(wanted).canonicalFilePath());
}

TEST_F(DialogTest, CancelledDialogGivesNothingAndUnsetTextsKeepQtsOwn)
{
    bool seen = false;
    onDialog([&](QFileDialog *dialog) {
        seen = true;
        EXPECT_FALSE(dialog->labelText(QFileDialog::Reject).isEmpty());
        // A width and height of 0 leave the dialog resizable, unlike in the test above.
        EXPECT_NE(dialog->minimumSize(), dialog->maximumSize());  // no fixed size asked for
        dialog->reject();
    });
    EXPECT_EQ(QUIHelper::getOpenFileName(QStringLiteral("t"), QString(), dir.path(), nullptr, 0, 0), QString());
    EXPECT_TRUE(seen);
}

TEST_F(DialogTest, SaveDialogProposesTheFileAndStaysOnTop)
{
    bool seen = false;
    onDialog([&](QFileDialog *dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
        // A failed ASSERT leaves just this callback. The second wait in onDialog then reports the
        // dialog as still open and rejects it.
        ASSERT_FALSE(dialog->selectedFiles().isEmpty());
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), QStringLiteral("new.mp4"));
        // QFileDialog declares accept() as protected, while it is public in QDialog, hence the
        // cast. The function is virtual, so the file dialog's own version still runs. As new.mp4
        // does not exist yet, no question about overwriting gets in the way.
        static_cast<QDialog *>(dialog)->accept();
    });
    const QString chosen = QUIHelper::getSaveFileName(QStringLiteral("Save"), QStringLiteral("Video (*.mp4)"),
                                                      dir.path(), QStringLiteral("new.mp4"), nullptr, 0, 0);
    EXPECT_TRUE(seen);
    // Just the name is compared, since the file was never created and has no canonical path.
    EXPECT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("new.mp4"));
}

TEST_F(DialogTest, FolderDialogs)
{
    bool seen = false;
    onDialog([&](QFileDialog *dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("选择目录"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        static_cast<QDialog *>(dialog)->accept();
    });
    const QString chosen = QUIHelper::getExistingDirectory(dir.path(), false, 0, 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QDir(chosen).canonicalPath(), QDir(dir.path()).canonicalPath());

    onDialog([&](QFileDialog *dialog) {
        // getFolderFileNames takes no starting folder, so the callback moves the dialog to the
        // test folder before accepting it.
        dialog->setDirectory(dir.path());
        static_cast<QDialog *>(dialog)->accept();
    });
    // The result holds bare names without their folder, sorted without regard to case. c.log
    // matches neither pattern, and each matching file appears once.
    EXPECT_EQ(QUIHelper::getFolderFileNames({QStringLiteral("*.txt"), QStringLiteral("*.TXT")}),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("B.TXT")}));

    onDialog([](QFileDialog *dialog) { dialog->reject(); });
    // After a cancelled dialog the list is empty, even with a pattern that matches everything.
    EXPECT_TRUE(QUIHelper::getFolderFileNames({QStringLiteral("*")}).isEmpty());
}

}  // namespace
