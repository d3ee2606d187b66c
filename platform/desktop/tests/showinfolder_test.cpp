// Showing a file in the file manager: a stand-in file manager on a private
// message bus started per case, and a handler of file URLs for the folder
// fallback.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "ostrel/showinfolder.h"
#include "testgui/urlcatcher.h"
#include "testsupport/wait_qt.h"

namespace {

using ostrel::testsupport::waitUntilPumping;

constexpr auto kWait = std::chrono::seconds(20);

// The file manager's side of ShowItems: records what it is asked, or answers
// with an error.
class FileManagerStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    bool failing = false;
    QStringList shown;
    QString startupId;
    int calls = 0;

public slots:
    void ShowItems(const QStringList &uris, const QString &startup)
    {
        ++calls;
        if (failing) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
            return;
        }
        shown = uris;
        startupId = startup;
    }
};

// A message bus of the case's own at a socket in a temporary folder.
class PrivateBus
{
public:
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty() || !folder.isValid()) {
            return false;
        }
        daemon.setProgram(program);
        daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1"),
                             QStringLiteral("--address=unix:path=") + folder.filePath(QStringLiteral("bus"))});
        daemon.start();
        if (!daemon.waitForStarted()) {
            return false;
        }
        QByteArray line;
        const bool printed = waitUntilPumping(
            [&] {
                line += daemon.readAllStandardOutput();
                return line.contains('\n') || daemon.state() == QProcess::NotRunning;
            },
            kWait);
        address = QString::fromUtf8(line).trimmed();
        return printed && !address.isEmpty();
    }
    ~PrivateBus()
    {
        daemon.terminate();
        daemon.waitForFinished();
    }

    QTemporaryDir folder;
    QProcess daemon;
    QString address;
};

class ShowInFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(files.isValid());
        file = files.filePath(QStringLiteral("20260102T030405_0.jpg"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        if (!serviceName.isEmpty()) {
            QDBusConnection::disconnectFromBus(serviceName);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
    }

    // A private bus in the environment, with the stand-in on it when asked.
    void startBus(bool withFileManager)
    {
        bus = std::make_unique<PrivateBus>();
        if (!bus->start()) {
            GTEST_SKIP() << "no dbus-daemon to run a private bus (scripts/install-deps.sh installs it)";
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address.toUtf8());
        if (!withFileManager) {
            return;
        }
        static int serial = 0;
        serviceName = QStringLiteral("filemanager-standin-%1").arg(++serial);
        QDBusConnection connection = QDBusConnection::connectToBus(bus->address, serviceName);
        ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    QUrl folderUrl() const { return QUrl::fromLocalFile(files.path()); }

    QByteArray oldAddress;
    QTemporaryDir files;
    QString file;
    helpertest::UrlCatcher opener{QStringLiteral("file")};
    FileManagerStandIn manager;
    std::unique_ptr<PrivateBus> bus;
    QString serviceName;
};

TEST_F(ShowInFolder, TheFileManagerShowsTheFile)
{
    startBus(true);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ostrel::desktop::showInFolder(file);
    ASSERT_TRUE(waitUntilPumping([&] { return manager.calls == 1; }, kWait));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
    EXPECT_EQ(manager.startupId, QString());
    // A second call the file manager refuses ends in the folder fallback;
    // its answer travels behind the first one's, so a fallback of the first
    // call would have been opened by then too.
    manager.failing = true;
    ostrel::desktop::showInFolder(file);
    ASSERT_TRUE(waitUntilPumping([&] { return !opener.urls.isEmpty(); }, kWait));
    EXPECT_EQ(manager.calls, 2);
    EXPECT_EQ(opener.urls, QList<QUrl>{folderUrl()}) << "only the refused call opens the folder";
}

// Whenever the file manager cannot be asked, the folder itself opens.
TEST_F(ShowInFolder, FallsBackToTheFolder)
{
    struct Case {
        const char *what;
        bool bus;
        bool fileManager;
        bool failing;
    };
    const Case cases[] = {
        {"no bus in the environment", false, false, false},
        {"no file manager on the bus", true, false, false},
        {"the file manager answers an error", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        opener.urls.clear();
        manager.calls = 0;
        manager.failing = c.failing;
        if (c.bus) {
            startBus(c.fileManager);
            if (IsSkipped() || HasFatalFailure()) {
                return;
            }
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        ostrel::desktop::showInFolder(file);
        ASSERT_TRUE(waitUntilPumping([&] { return !opener.urls.isEmpty(); }, kWait));
        EXPECT_EQ(opener.urls, QList<QUrl>{folderUrl()});
        EXPECT_EQ(manager.calls, c.fileManager ? 1 : 0);
        if (!serviceName.isEmpty()) {
            QDBusConnection::disconnectFromBus(serviceName);
            serviceName.clear();
        }
        bus.reset();
    }
}

TEST_F(ShowInFolder, AnEmptyPathShowsNothing)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ostrel::desktop::showInFolder(QString());
    // The fallback runs synchronously without a bus, so a call would be
    // recorded by now.
    EXPECT_TRUE(opener.urls.isEmpty());
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "showinfolder_test.moc"
