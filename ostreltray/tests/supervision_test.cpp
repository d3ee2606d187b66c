// OstrelTray in this process with the fake client in a temporary application
// folder: the exit table, the skip-login token, the socket, the tray's
// commands, "Quit" and the failure paths.
#include <QAction>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "appinit.h"
#include "clientchannel.h"
#include "clientcontract.h"
#include "clientrecord.h"
#include "ostreltray.h"
#include "peercredentials.h"
#include "helper/quihelper.h"
#include "support/boxcloser.h"
#include "support/trayapplication.h"
#include "support/traytest.h"
#include "tarvlog/captureappender.h"

namespace {

using FakeOstrelClient::Start;
using traytest::waitFor;

const QByteArray kShow = ClientContract::kShowCommand;
const QByteArray kCrash = ClientContract::kTestCrashCommand;
// Pauses of 10, 20 and 40 ms keep the restart tests quick. The minute in the last place makes the
// short client runs of these tests count as early ends.
const BackoffBounds kQuickBackoff{10, 40, 60000};

// Each test has its own application folder and tray, but setup.ini, the AppInit settings and the
// log file belong to the test program and are shared by all tests here. SetUp() and TearDown()
// therefore put the settings into a known state.
class Supervision : public ::testing::Test
{
protected:
    void SetUp() override
    {
        newFolder();
        useSettings("[System]\nLanguage=en_us\n");
    }

    // A fresh application folder (and no tray), for one row of a table.
    void newFolder()
    {
        // The tray goes first, because its client runs from the old folder, which is deleted when
        // the next line replaces it.
        tray.reset();
        folder = std::make_unique<traytest::AppFolder>();
        ASSERT_TRUE(folder->isValid());
    }

    void TearDown() override
    {
        // The order matters: once the tray is gone it can ask for no further quit, so the pending
        // one can be cleared for good. Left in place, it would end the next test's event loop at
        // once. Then the settings file is removed and the settings are read again without it.
        tray.reset();
        traytest::clearPendingQuit();
        QFile::remove(QUIHelper::appPath() + QStringLiteral("/config/setup.ini"));
        AppInit::Instance()->switchLanguage();
    }

    static void useSettings(const QByteArray &ini)
    {
        ASSERT_TRUE(traytest::writeSetupIni(QUIHelper::appPath(), ini));
        // Writing the file changes nothing in the running program; this call makes AppInit take
        // the new values. LanguageSwitchReachesTheMenu relies on the difference and writes the
        // file without it.
        AppInit::Instance()->switchLanguage();
    }

    // Write the control list before calling this, because the tray starts the client without being
    // asked again. An empty program means the fake client of the current folder.
    void startTray(const BackoffBounds &backoff = kQuickBackoff, const QString &program = QString())
    {
        SupervisionOptions options;
        options.clientProgram = program.isEmpty() ? folder->clientProgram() : program;
        options.backoff = backoff;
        // The new tray is built before the assignment destroys an old one, so two would run side
        // by side for a moment. Tests that start several trays reset the old one first, mostly
        // through newFolder().
        tray = std::make_unique<OstrelTray>(options);
    }

    QList<Start> starts() const { return FakeOstrelClient::starts(folder->app()); }

    // The n-th start (from 0) of the client, once it is recorded.
    Start waitStart(int n) const
    {
        EXPECT_TRUE(waitFor([&] { return starts().size() > n; })) << "start " << n << " never came";
        // After a timeout this is a default Start, so callers check its fields before they rely on
        // them.
        return starts().value(n);
    }

    bool hasEvent(const QString &kind, qint64 pid) const
    {
        return !FakeOstrelClient::eventsOf(folder->app(), kind, pid).isEmpty();
    }

    QByteArray received(qint64 pid) const { return FakeOstrelClient::received(folder->app(), pid); }

    // Found among the tray's children by type, so it needs a living tray. The tray keeps the
    // ownership.
    ClientChannel *channel() const { return tray->findChild<ClientChannel *>(); }

    pid_t currentPeer() const
    {
        // Identifies the current connection by the process at its other end: the client's pid, or
        // getpid() for a socket opened by the test itself. 0 stands for no connection and matches
        // neither.
        QLocalSocket *current = channel()->currentConnection();
        return current ? PeerCredentials::of(current->socketDescriptor()).pid : 0;
    }

    // Until the watchdog has taken the connection of `pid` as its current one.
    void waitCurrent(qint64 pid) const
    {
        // A connect succeeds before the watchdog has accepted it. The tray lives in this thread,
        // so it gets to that while the wait lets events run.
        EXPECT_TRUE(waitFor([&] { return currentPeer() == pid; })) << "connection of " << pid << " never current";
    }

    void activate(QSystemTrayIcon::ActivationReason reason) const
    {
        // Emits the icon's own signal, as a click would. The offscreen platform offers no icon to
        // click.
        emit tray->findChild<QSystemTrayIcon *>()->activated(reason);
    }

    QStringList menuTexts() const
    {
        QStringList texts;
        for (QAction *action : tray->findChild<QMenu *>()->actions()) {
            texts.append(action->text());
        }
        return texts;
    }

    enum class QuitBy { MenuItem, Slot };
    // Runs the event loop and chooses "Quit" once it runs; the loop's result.
    int quitThroughTheLoop(QuitBy by) const
    {
        // The callback can run more than once while the loop turns. The flag is set before the
        // quit is asked for, so "Quit" is chosen a single time.
        bool asked = false;
        return traytest::execLoop([&] {
            if (asked) {
                return;
            }
            asked = true;
            if (by == QuitBy::MenuItem) {
                // "Quit" is the last entry with or without "Test Crash" above it, as
                // MenuFollowsTheTestCrashValue checks.
                tray->findChild<QMenu *>()->actions().last()->trigger();
            } else {
                tray->onQuitClicked();
            }
        });
    }

    bool logHolds(const QByteArray &secret) const
    {
        // Looks at the written log and at the captured messages, so a secret is found whichever of
        // the two it reached.
        const QByteArray file = traytest::readFile(QUIHelper::appPath() + QStringLiteral("/log/ostreltraylog"));
        return file.contains(secret) || capture->count(QString::fromLatin1(secret)) > 0;
    }

    // Members are destroyed in reverse order: the tray first, then the capture it may still log
    // into, then the folder its client runs from. Keep them in this order.
    std::unique_ptr<traytest::AppFolder> folder;
    mutable ScopedLogCapture capture{QStringList{QStringLiteral("main")}};
    std::unique_ptr<OstrelTray> tray;
};

// One message on a connection of this test process, as the watchdog's own
// user but not its client; what comes back until the watchdog closes it.
QByteArray sendFromHere(const QString &serverName, const QByteArray &message)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    socket.write(message);
    socket.flush();
    QByteArray answer;
    // Reads while it waits, and once more after the close, because the last bytes can arrive
    // together with the end of the connection.
    const bool closed = waitFor([&] {
        answer += socket.readAll();
        return socket.state() == QLocalSocket::UnconnectedState;
    });
    EXPECT_TRUE(closed) << "the watchdog kept the connection";
    return answer + socket.readAll();
}

TEST_F(Supervision, FirstStartNamesTheServerAndDropsAnInheritedToken)
{
    // Set in this very process, whose environment a child inherits by default. The client would
    // see it unless the tray took it out.
    qputenv(ClientContract::kSkipLoginTokenVariable, "inherited");
    ASSERT_TRUE(folder->control({QStringLiteral("wait")}));
    startTray();
    const Start first = waitStart(0);
    // Unset before the first ASSERT below, which could leave the test early and let the variable
    // reach later tests.
    qunsetenv(ClientContract::kSkipLoginTokenVariable);

    ASSERT_EQ(first.args.size(), 2);
    EXPECT_TRUE(traytest::isBracedUuid(first.args.at(0))) << first.args.at(0).toStdString();
    EXPECT_EQ(first.args.at(1), QStringLiteral("0"));
    EXPECT_FALSE(first.hasToken);

    // The socket is this user's alone.
    const auto *server = tray->findChild<QLocalServer *>();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->fullServerName().endsWith(first.args.at(0)));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(server->fullServerName()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask picks the bits of group and others: a mode of 0700 gives 0, while 0755 would give
    // 055 and fail.
    EXPECT_EQ(info.st_mode & 077, 0u);

    auto *icon = tray->findChild<QSystemTrayIcon *>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Ostrel"));
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(icon->contextMenu(), tray->findChild<QMenu *>());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The offscreen platform has no tray: said once, supervision goes on.
        EXPECT_EQ(capture->count(QStringLiteral("no system tray available")), 1);
    }
    EXPECT_FALSE(tray->isVisible());
}

// One row is one ending of the first client. The second client just waits, so that its arguments
// and environment can be looked at while it lives.
struct ExitRow {
    const char *name;
    const char *firstRun;
    const char *readyEvent;  // with killAfterReady: the first client's event to wait for
    bool killAfterReady;     // SIGKILL from outside, a crash as the watchdog sees it
    const char *logLine;
    Logger::LogLevel level;
    const char *nextSkip;
};

TEST_F(Supervision, ExitTableDecidesTheNextStart)
{
    // The next start skips the login when the client had logged in and ended in any way but a
    // logout. The two killed rows wait for different events: "answer" shows that LOGGED_IN has
    // been dealt with, and killing earlier would turn the first row into the second.
    const ExitRow rows[] = {
        {"killed after LOGGED_IN", "loggedin wait", "answer", true, "CrashExit to restart ", Logger::Warning, "1"},
        {"killed before LOGGED_IN", "wait", "connected", true, "CrashExit to restart ", Logger::Warning, "0"},
        {"crashed after LOGGED_IN", "loggedin signal=11", "", false, "CrashExit to restart ", Logger::Warning, "1"},
        {"logout after LOGGED_IN", "loggedin exit=773", "", false, "NormalExit to restart", Logger::Info, "0"},
        {"language after LOGGED_IN", "loggedin exit=774", "", false, "NormalExit to switch language", Logger::Info, "1"},
        {"language before LOGGED_IN", "exit=774", "", false, "NormalExit to switch language", Logger::Info, "0"},
    };
    for (const ExitRow &row : rows) {
        SCOPED_TRACE(row.name);
        newFolder();
        // Follows newFolder(), which ends the previous tray, so that tray's last messages are
        // dropped too and the count of 1 below belongs to this row.
        capture->clear();
        ASSERT_TRUE(folder->control({QString::fromLatin1(row.firstRun), QStringLiteral("wait")}));
        startTray();
        const Start first = waitStart(0);
        if (row.killAfterReady) {
            ASSERT_TRUE(waitFor([&] { return hasEvent(QString::fromLatin1(row.readyEvent), first.pid); }));
            ASSERT_EQ(::kill(static_cast<pid_t>(first.pid), SIGKILL), 0);
        }
        const Start second = waitStart(1);
        EXPECT_EQ(capture->count(QString::fromLatin1(row.logLine), row.level), 1);
        ASSERT_EQ(second.args.size(), 2);
        EXPECT_EQ(second.args.at(0), first.args.at(0));  // the same server
        EXPECT_EQ(second.args.at(1), QString::fromLatin1(row.nextSkip));

        if (second.args.at(1) == QLatin1String("1")) {
            // A fresh token in the environment only: not on the command
            // line, not in the log.
            ASSERT_TRUE(second.hasToken);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(second.token)).hasMatch());
            const QString proc = QStringLiteral("/proc/%1/").arg(second.pid);
            // /proc shows what the waiting client was really started with. Finding the token in
            // its environment also proves that the entries could be read; an unreadable command
            // line would pass the negative check for nothing.
            EXPECT_FALSE(traytest::readFile(proc + QStringLiteral("cmdline")).contains(second.token));
            EXPECT_TRUE(traytest::readFile(proc + QStringLiteral("environ"))
                            .contains(QByteArray(ClientContract::kSkipLoginTokenVariable) + '=' + second.token));
            EXPECT_FALSE(logHolds(second.token));
        } else {
            EXPECT_FALSE(second.hasToken);
        }
        tray.reset();
        // No waiting here: destroying the tray must not return before its client is gone.
        EXPECT_FALSE(traytest::processAlive(static_cast<pid_t>(second.pid)));
    }
}

TEST_F(Supervision, PlainExitEndsTheLoop)
{
    // 5 and 6 are what Linux leaves of 773 and 774, so they do not count here.
    for (const char *code : {"0", "1", "7"}) {
        SCOPED_TRACE(code);
        newFolder();
        capture->clear();
        ASSERT_TRUE(folder->control({QStringLiteral("exit=") + QLatin1String(code)}));
        startTray();
        // The callback does nothing, so the loop can end by the client's exit alone.
        EXPECT_EQ(traytest::execLoop([] {}), 0);
        EXPECT_EQ(capture->count(QStringLiteral("NormalExit to exit"), Logger::Info), 1);
        EXPECT_EQ(starts().size(), 1);
        // An active timer would mean a restart still to come, which the count of starts above
        // could not show yet.
        EXPECT_FALSE(tray->findChild<QTimer *>(QStringLiteral("restartTimer"))->isActive());
    }
}

TEST_F(Supervision, LanguageSwitchReachesTheMenu)
{
    // No Language key here, so the program begins in Chinese. The second write changes the file
    // but not the loaded settings, so English can appear only after the client's exit 774 has made
    // the tray read the file again.
    useSettings("[System]\nEnableTestCrash=1\n");  // Chinese
    // What the client writes before it asks for the switch.
    ASSERT_TRUE(traytest::writeSetupIni(QUIHelper::appPath(), "[System]\nLanguage=en_us\nEnableTestCrash=1\n"));
    ASSERT_TRUE(folder->control({QStringLiteral("loggedin exit=774"), QStringLiteral("wait")}));
    startTray();
    // Still the old language: the event loop has not yet run, so the client's exit cannot have
    // been handled.
    EXPECT_EQ(menuTexts(), (QStringList{QStringLiteral("测试崩溃"), QStringLiteral("退出")}));

    const Start second = waitStart(1);
    EXPECT_EQ(second.args.value(1), QStringLiteral("1"));
    EXPECT_TRUE(waitFor([&] { return menuTexts() == QStringList{QStringLiteral("Test Crash"), QStringLiteral("Quit")}; }))
        << menuTexts().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(AppInit::Instance()->settings().english);
}

TEST_F(Supervision, SkipTokenIsGoodOnceAndForTheClientOnly)
{
    // The third client sends a token of the right length that is not its own, then its own twice.
    // The first two clients log in, so that the start after each of them carries a token.
    const QString wrong = QStringLiteral("skip=") + QString(32, QLatin1Char('0'));
    ASSERT_TRUE(folder->control({QStringLiteral("loggedin wait"), QStringLiteral("loggedin wait"),
                                 wrong + QStringLiteral(" skip skip wait")}));
    startTray();
    const Start first = waitStart(0);
    // The answer shows that the login has been taken in. A kill before that would give the next
    // client no token.
    ASSERT_TRUE(waitFor([&] { return hasEvent(QStringLiteral("answer"), first.pid); }));
    ::kill(static_cast<pid_t>(first.pid), SIGKILL);

    // Another process of the same user with the right token: refused.
    const Start second = waitStart(1);
    ASSERT_TRUE(second.hasToken);
    ASSERT_TRUE(waitFor([&] { return hasEvent(QStringLiteral("answer"), second.pid); }));
    // The user and the token are right here and just the process is wrong, so the refusal must
    // come from comparing the peer with the client.
    EXPECT_EQ(sendFromHere(first.args.at(0), "SKIP:" + second.token), QByteArray(ClientContract::kSkipRefused));
    ::kill(static_cast<pid_t>(second.pid), SIGKILL);

    // The client itself: a wrong token, its own (once), its own again.
    const Start third = waitStart(2);
    ASSERT_TRUE(third.hasToken);
    EXPECT_NE(third.token, second.token);
    ASSERT_TRUE(waitFor([&] { return FakeOstrelClient::answers(folder->app(), third.pid, "SKIP").size() == 3; }));
    // The order is the point: the wrong token does not use up the right one, and the right one
    // does not work twice.
    EXPECT_EQ(FakeOstrelClient::answers(folder->app(), third.pid, "SKIP"),
              (QList<QByteArray>{"SKIP_NO", "SKIP_OK", "SKIP_NO"}));
    // LOGGED_IN is answered by closing the connection, nothing else.
    EXPECT_EQ(FakeOstrelClient::answers(folder->app(), first.pid, "LOGGED_IN"), QList<QByteArray>{QByteArray()});
    // Three more requests were refused in this test, and none of them may be logged as a
    // confirmation.
    EXPECT_EQ(capture->count(QStringLiteral("skip login confirmed")), 1);
    EXPECT_FALSE(logHolds(second.token));
    EXPECT_FALSE(logHolds(third.token));
}

TEST_F(Supervision, ControlConnectionsHandTheCurrentPlaceBack)
{
    ASSERT_TRUE(folder->control({QStringLiteral("wait")}));
    startTray();
    const Start client = waitStart(0);
    const QString server = client.args.at(0);
    waitCurrent(client.pid);

    // Written before the watchdog saw the connection: never current.
    QLocalSocket early;
    // Nothing from here to the first activation runs the event loop, so the message already lies
    // in the socket when the watchdog first sees the connection.
    early.connectToServer(server);
    early.write(ClientContract::kLoggedIn);
    early.flush();
    activate(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(waitFor([&] { return early.state() == QLocalSocket::UnconnectedState; }));
    activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(early.readAll().isEmpty());
    // The client's record grows through the whole test. Two commands so far mean that both
    // activations, before and after the early connection was handled, reached the client.
    EXPECT_TRUE(waitFor([&] { return received(client.pid) == kShow + kShow; }));

    // Idle at first, so current on arrival; it hands the place back once
    // it turns out to be a control connection.
    QLocalSocket idle;
    idle.connectToServer(server);
    // getpid() because the idle socket was opened by this process. While it is current, the next
    // activation goes to it and not to the client.
    waitCurrent(::getpid());
    activate(QSystemTrayIcon::Trigger);
    idle.write("SKIP:" + QByteArray(32, 'a'));
    idle.flush();
    QByteArray idleGot;
    ASSERT_TRUE(waitFor([&] {
        idleGot += idle.readAll();
        return idle.state() == QLocalSocket::UnconnectedState;
    }));
    idleGot += idle.readAll();
    // First the command it received while current, then the refusal: this process is not the
    // client.
    EXPECT_EQ(idleGot, kShow + ClientContract::kSkipRefused);
    waitCurrent(client.pid);
    activate(QSystemTrayIcon::Trigger);
    // Three and not four, because the activation in between went to the idle socket.
    EXPECT_TRUE(waitFor([&] { return received(client.pid) == kShow + kShow + kShow; }));

    // Two at once, the older one done first: the place goes back past both.
    QLocalSocket older;
    older.connectToServer(server);
    waitCurrent(::getpid());
    // Both sockets belong to this process, so the pid cannot tell them apart. The watchdog's own
    // socket object is remembered instead, to see when the newer one takes over.
    QLocalSocket *olderOnOurSide = channel()->currentConnection();
    QLocalSocket newer;
    newer.connectToServer(server);
    ASSERT_TRUE(waitFor([&] { return channel()->currentConnection() != olderOnOurSide; }));
    // The older closes while the newer is current. When the newer closes too, the place must go to
    // the client and not to the older connection, which is gone.
    for (QLocalSocket *socket : {&older, &newer}) {
        socket->write(ClientContract::kLoggedIn);
        socket->flush();
        ASSERT_TRUE(waitFor([&] { return socket->state() == QLocalSocket::UnconnectedState; }));
    }
    waitCurrent(client.pid);
    activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(waitFor([&] { return received(client.pid) == kShow + kShow + kShow + kShow; }));

    // Other bytes, even far too many, are ignored and change nothing: the
    // connection stays open and current.
    QLocalSocket chatty;
    chatty.connectToServer(server);
    waitCurrent(::getpid());
    chatty.write("HELLO" + QByteArray(5000, 'x'));
    chatty.write("LOGGED_IN");  // too late to count
    chatty.flush();
    // Waits until all bytes have left this side, so that the command sent next meets a connection
    // with the junk already under way.
    ASSERT_TRUE(waitFor([&] { return chatty.bytesToWrite() == 0; }));
    activate(QSystemTrayIcon::DoubleClick);
    QByteArray chattyGot;
    EXPECT_TRUE(waitFor([&] {
        chattyGot += chatty.readAll();
        return chattyGot == kShow;
    }));
    EXPECT_EQ(chatty.state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(currentPeer(), ::getpid());
    EXPECT_EQ(received(client.pid), kShow + kShow + kShow + kShow);
    // Several sockets of this process wrote LOGGED_IN during the test. None of them was the
    // client, so none may count as its login.
    EXPECT_EQ(capture->count(QStringLiteral("client logged in")), 0);
}

TEST_F(Supervision, ActivationsSendTheShowCommand)
{
    struct Row {
        QSystemTrayIcon::ActivationReason reason;
        bool sends;
    };
    const Row rows[] = {
        {QSystemTrayIcon::Trigger, true},     {QSystemTrayIcon::Context, false},
        {QSystemTrayIcon::DoubleClick, true}, {QSystemTrayIcon::MiddleClick, true},
        {QSystemTrayIcon::Unknown, true},     {QSystemTrayIcon::Context, false},
    };
    ASSERT_TRUE(folder->control({QStringLiteral("wait")}));
    startTray();
    const Start client = waitStart(0);
    waitCurrent(client.pid);

    // "TEST_CRASH" after each activation marks where the next row begins.
    QByteArray expected;
    // Silence cannot be waited for, so each row sends the crash command afterwards as a marker.
    // For Context, kCrash must arrive with no kShow before it.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        activate(row.reason);
        tray->onTestCrash();
        expected += (row.sends ? kShow : QByteArray()) + kCrash;
        // Waits for at least the expected length, so that surplus bytes also end the wait and then
        // fail the comparison.
        EXPECT_TRUE(waitFor([&] { return received(client.pid).size() >= expected.size(); }));
        EXPECT_EQ(received(client.pid), expected);
    }
}

TEST_F(Supervision, OnlyTheLatestConnectionGetsCommands)
{
    ASSERT_TRUE(folder->control({QStringLiteral("wait"), QStringLiteral("wait")}));
    startTray();
    const Start first = waitStart(0);
    waitCurrent(first.pid);

    QLocalSocket later;
    later.connectToServer(first.args.at(0));
    waitCurrent(::getpid());
    activate(QSystemTrayIcon::Trigger);
    QByteArray laterGot;
    ASSERT_TRUE(waitFor([&] {
        laterGot += later.readAll();
        return laterGot == kShow;
    }));
    // The later socket has its command by now, so a copy sent to the client as well would be a
    // fault of choosing the receiver.
    EXPECT_TRUE(received(first.pid).isEmpty());  // the earlier one gets nothing more...
    EXPECT_EQ(later.state(), QLocalSocket::ConnectedState);
    EXPECT_TRUE(waitFor([&] { return hasEvent(QStringLiteral("connected"), first.pid); }));
    EXPECT_FALSE(hasEvent(QStringLiteral("disconnected"), first.pid));  // ...and is not closed

    ::kill(static_cast<pid_t>(first.pid), SIGKILL);
    const Start second = waitStart(1);
    // The restarted client connects after the test's socket and takes the place from it, although
    // that socket is still open.
    waitCurrent(second.pid);
    activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(waitFor([&] { return received(second.pid) == kShow; }));
    // Picks up anything that came since, so the comparison shows that the second command went to
    // the new client alone.
    laterGot += later.readAll();
    EXPECT_EQ(laterGot, kShow);
}

TEST_F(Supervision, WithoutAConnectionNothingIsSent)
{
    // The client runs but opens no connection. The commands below must then do nothing, and a call
    // through a missing connection would crash this process.
    ASSERT_TRUE(folder->control({QStringLiteral("noconnect")}));
    startTray();
    const Start client = waitStart(0);
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Unknown}) {
        activate(reason);
    }
    tray->onTestCrash();
    EXPECT_EQ(channel()->currentConnection(), nullptr);
    EXPECT_TRUE(traytest::processAlive(static_cast<pid_t>(client.pid)));
}

TEST_F(Supervision, QuitWhileTheClientIgnoresTerm)
{
    ASSERT_TRUE(folder->control({QStringLiteral("ignoreterm")}));
    startTray();
    const Start client = waitStart(0);
    waitCurrent(client.pid);

    // Quitting does not wait for the client, so the result comes back although the client pays no
    // heed to SIGTERM.
    EXPECT_EQ(quitThroughTheLoop(QuitBy::MenuItem), 0);
    // The loop ended at once, with the client still there...
    EXPECT_TRUE(traytest::processAlive(static_cast<pid_t>(client.pid)));
    // ...which goes with the tray, and nothing starts it again.
    tray.reset();
    EXPECT_FALSE(traytest::processAlive(static_cast<pid_t>(client.pid)));
    EXPECT_EQ(starts().size(), 1);
    EXPECT_FALSE(hasEvent(QStringLiteral("sigterm"), client.pid));
}

TEST_F(Supervision, QuitEndsAClientThatHonoursTerm)
{
    ASSERT_TRUE(folder->control({QStringLiteral("wait")}));
    startTray();
    const Start client = waitStart(0);
    waitCurrent(client.pid);

    EXPECT_EQ(quitThroughTheLoop(QuitBy::Slot), 0);
    // The loop may end before the client does. Its exit is reported while this wait runs events,
    // and it must be taken as a plain end and not as a reason to restart.
    EXPECT_TRUE(waitFor([&] { return capture->contains(QStringLiteral("NormalExit to exit")); }));
    EXPECT_TRUE(hasEvent(QStringLiteral("sigterm"), client.pid));
    EXPECT_FALSE(traytest::processAlive(static_cast<pid_t>(client.pid)));
    EXPECT_EQ(starts().size(), 1);
}

TEST_F(Supervision, StopSignalEndsTheClientThenTheLoop)
{
    struct Case {
        const char *what;
        const char *control;
        int graceMs;
        bool killed;  // the client outlived the grace
    };
    // The client that ignores SIGTERM has to be waited out, so its grace is cut to 1000 ms. The
    // other one ends by itself and can keep the normal grace.
    const Case cases[] = {
        {"client that honours SIGTERM", "wait", SupervisionOptions::kClientEndGraceMs, false},
        {"client that ignores SIGTERM", "ignoreterm", 1000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        newFolder();
        ASSERT_TRUE(folder->control({QLatin1String(c.control)}));
        // Built by hand because startTray() has no parameter for the grace.
        SupervisionOptions options;
        options.clientProgram = folder->clientProgram();
        options.backoff = kQuickBackoff;
        options.clientEndGraceMs = c.graceMs;
        tray = std::make_unique<OstrelTray>(options);
        const Start client = waitStart(0);
        waitCurrent(client.pid);

        bool signalled = false;
        const int result = traytest::execLoop([&] {
            if (!signalled) {
                // Set first, so that later turns of the loop send nothing more. Both signals fall
                // into the same turn, which makes sure that the second meets a client still
                // ending.
                signalled = true;
                tray->endOnSignal(SIGTERM);
                tray->endOnSignal(SIGINT);  // a second one changes nothing
            }
        });
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(traytest::processAlive(static_cast<pid_t>(client.pid)));
        // The client records the event when it acts on SIGTERM, so the record is missing in the
        // case where it had to be killed.
        EXPECT_EQ(hasEvent(QStringLiteral("sigterm"), client.pid), !c.killed);
        EXPECT_EQ(capture->count(QStringLiteral("ms, killed")), c.killed ? 1 : 0);
        EXPECT_EQ(capture->count(QStringLiteral("on stop signal, exit")), 1);
        EXPECT_EQ(capture->count(QStringLiteral("while the client ends")), 1);
        // The client's end restarts nothing.
        tray.reset();
        EXPECT_EQ(starts().size(), 1);
        // Cleared at the end and after the reset, so that messages from the tray's end do not
        // count for the next case.
        capture->clear();
    }
}

TEST_F(Supervision, StopSignalWithoutAClientEndsTheLoopAtOnce)
{
    startTray(kQuickBackoff, folder->app() + QStringLiteral("/missing/Ostrel"));
    // The failed start must have been reported first. A signal before that would test a client
    // still starting and not a missing one.
    ASSERT_TRUE(waitFor([&] { return capture->contains(QStringLiteral("client did not start")); }));
    bool signalled = false;
    EXPECT_EQ(traytest::execLoop([&] {
                  if (!signalled) {
                      signalled = true;
                      tray->endOnSignal(SIGHUP);
                  }
              }),
              0);
    EXPECT_EQ(capture->count(QStringLiteral("with no client running, exit")), 1);
    // A late report of the client's end starts nothing.
    tray->onStarted(true);
    // The one attempt made at the beginning; the call above must not add another.
    EXPECT_EQ(capture->count(QStringLiteral("start client")), 1);
}

TEST_F(Supervision, ListenFailureShowsTheBoxAndKeepsQuit)
{
    // The server's socket folder is no folder. (A missing one would not do
    // for root: Qt then takes "/", where root may put a socket.)
    const QString notAFolder = folder->root() + QStringLiteral("/file");
    ASSERT_TRUE(traytest::writeFile(notAFolder, "x"));
    // Saved because the variable belongs to the whole test process. It is changed just while the
    // tray is built, which is when the server begins to listen, and put back before any check can
    // fail.
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    // Has to exist before the tray: the box is modal, and nothing else here would close it.
    BoxCloser closer;
    startTray();
    if (tmp.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", tmp);
    }
    EXPECT_EQ(closer.boxes(), QStringList{QStringLiteral("Alert|Start Local Server Fail!")});

    EXPECT_EQ(quitThroughTheLoop(QuitBy::Slot), 0);
    // Without a server there is nothing for a client to connect to, so none is started, yet the
    // tray can still be quit.
    EXPECT_EQ(capture->count(QStringLiteral("start client")), 0);
}

TEST_F(Supervision, MissingClientLeavesTheTrayOnly)
{
    startTray(kQuickBackoff, folder->app() + QStringLiteral("/missing/Ostrel"));
    ASSERT_TRUE(waitFor([&] { return capture->contains(QStringLiteral("client did not start")); }));
    auto *restartTimer = tray->findChild<QTimer *>(QStringLiteral("restartTimer"));
    // A start that fails is not a crash. It is not tried again, so no restart may be pending.
    EXPECT_FALSE(restartTimer->isActive());
    EXPECT_EQ(capture->count(QStringLiteral("start client")), 1);

    // A crash that reports 773 is still a crash.
    tray->onProcFinished(773, QProcess::CrashExit);
    EXPECT_EQ(capture->count(QStringLiteral("CrashExit to restart  773"), Logger::Warning), 1);
    EXPECT_EQ(capture->count(QStringLiteral("NormalExit")), 0);
    EXPECT_TRUE(waitFor([&] { return capture->count(QStringLiteral("client did not start")) == 2; }));
    EXPECT_FALSE(restartTimer->isActive());

    EXPECT_EQ(quitThroughTheLoop(QuitBy::Slot), 0);
}

TEST_F(Supervision, MenuFollowsTheTestCrashValue)
{
    struct Row {
        const char *value;  // null: no key
        bool shown;
    };
    // The value is read as a number and anything but 0 shows the entry, negative numbers included.
    // An empty value, a text without a number and a missing key all count as 0.
    const Row rows[] = {{"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"", false}, {"abc", false}, {nullptr, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value ? row.value : "missing");
        newFolder();
        QByteArray ini = "[System]\nLanguage=en_us\n";
        if (row.value) {
            ini += QByteArray("EnableTestCrash=") + row.value + '\n';
        }
        useSettings(ini);
        // The menu does not depend on a running client, so a missing program keeps the table
        // quick.
        startTray(kQuickBackoff, folder->app() + QStringLiteral("/missing/Ostrel"));
        const QStringList expected = row.shown ? QStringList{QStringLiteral("Test Crash"), QStringLiteral("Quit")}
                                               : QStringList{QStringLiteral("Quit")};
        EXPECT_EQ(menuTexts(), expected);
    }
}

TEST_F(Supervision, CrashLoopBacksOff)
{
    const QString crash = QStringLiteral("signal=9");
    // Five crashes and one plain exit make six starts with five pauses between them. The exit ends
    // the loop below.
    ASSERT_TRUE(folder->control({crash, crash, crash, crash, crash, QStringLiteral("exit=0")}));
    startTray(BackoffBounds{20, 80, 60000});
    EXPECT_EQ(traytest::execLoop([] {}), 0);
    EXPECT_EQ(starts().size(), 6);

    QList<int> delays;
    // The pauses are read from the log text, so a change to the wording of that message must be
    // made here as well.
    const QRegularExpression restart(QStringLiteral("restart in (\\d+) ms"));
    for (const QString &message : capture->messages()) {
        const QRegularExpressionMatch match = restart.match(message);
        if (match.hasMatch()) {
            delays.append(match.captured(1).toInt());
        }
    }
    // 20 and 40 double up to 80, the maximum, and then stay. No run came near the 60000 ms that
    // would start the count afresh.
    EXPECT_EQ(delays, (QList<int>{20, 40, 80, 80, 80}));
}

// A child of this test that connects to `path` as another user, sends a
// control message and reports how the watchdog dealt with it.
enum ForeignResult { ClosedByWatchdog = 0, CannotDrop = 1, CannotConnect = 2, GotData = 3, NoClose = 4 };

// The parent gets the child's pid and must collect it. The child leaves through _exit() on each
// path, so it does not run the exit handlers and destructors of the copied test program.
pid_t connectAsNobody(const QByteArray &path)
{
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    // The user id goes last, because without root the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(traytest::kNobody) != 0 || ::setuid(traytest::kNobody) != 0) {
        ::_exit(CannotDrop);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most its size less one is copied, so the path stays
    // terminated whatever its length.
    std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof(address.sun_path) - 1));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::_exit(CannotConnect);
    }
    const char message[] = "LOGGED_IN";
    // One byte less than the array, to leave out the final zero. MSG_NOSIGNAL turns a closed
    // connection into an error; otherwise SIGPIPE would kill the child before it could report.
    if (::send(fd, message, sizeof(message) - 1, MSG_NOSIGNAL) < 0) {
        // The watchdog may close a foreign connection before anything is
        // sent on it: that is the refusal this child reports.
        ::_exit(errno == EPIPE || errno == ECONNRESET ? ClosedByWatchdog : CannotConnect);
    }
    pollfd wait{fd, POLLIN, 0};
    // poll() also returns 1 when the other side closes, so 0 after 30 seconds means that the
    // watchdog has kept the connection open.
    if (::poll(&wait, 1, 30000) != 1) {
        ::_exit(NoClose);
    }
    // Closed with our message unread: the end of the stream or a reset.
    char byte;
    ::_exit(::read(fd, &byte, 1) <= 0 ? ClosedByWatchdog : GotData);
}

TEST_F(Supervision, OtherUsersNeverBecomeCurrent)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    ASSERT_TRUE(folder->control({QStringLiteral("wait")}));
    startTray();
    const Start client = waitStart(0);
    waitCurrent(client.pid);

    // Loosen the socket's mode as a careless system might, so that only the
    // watchdog's own peer check stands in the way.
    const QByteArray path = QFile::encodeName(tray->findChild<QLocalServer *>()->fullServerName());
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    const pid_t child = connectAsNobody(path);
    ASSERT_GT(child, 0);
    int status = 0;
    // Must not block: the tray that has to refuse the connection runs in this thread, and a plain
    // waitpid() would stop it while the child waits for the close.
    ASSERT_TRUE(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ClosedByWatchdog);

    // The refused connection must not have taken the place even for a moment that lasts, so the
    // next command still reaches the client.
    EXPECT_EQ(currentPeer(), client.pid);
    activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(waitFor([&] { return received(client.pid) == kShow; }));
    EXPECT_EQ(capture->count(QStringLiteral("refused a connection of user 65534"), Logger::Warning), 1);
    EXPECT_EQ(capture->count(QStringLiteral("client logged in")), 0);
}

}  // namespace
