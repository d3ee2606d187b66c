// The running system as a user starts it, on an X server: a copy of the
// application folder with a private home and runtime folder, the demo tool
// started the way scripts/run.sh --demo starts it (its parent becomes the
// watchdog), the local user admin set to log in by itself, and the real
// OstrelDaemon started without arguments. The watchdog starts the client for
// a login, which signs in by itself and restores the demo's cameras: the
// first cell shows the Drevik camera's four-colour still, the one right of it
// the Tolvan camera's picture and the one below it the ONVIF camera's, read
// from the RTSP peer at the settings' ONVIF RTSP port. Killed, the client comes back with the
// watchdog's one-time token in its environment only and, with no automatic
// login left, skips the login through it back to the restored cells, the
// still in the first again: the Drevik camera takes the new client in place
// of the killed one. SIGTERM to the watchdog ends the client in order with
// 0 and the watchdog with it, the demo tool with the watchdog, and nothing
// of the copy or the demo is left. A second run kills the watchdog instead:
// the client, left unsupervised, ends by itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/appdata.h"
#include "db/ostreldb.h"
#include "demoprocess.h"
#include "screenpictures.h"
#include "support/settingsfile.h"
#include "testgui/helpertest.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait.h"

using ostrel::testsupport::waitUntil;

namespace {

const char kChild[] = "system";
const char kChildTest[] = "SystemChild.DISABLED_Run";
const char kWatchdogKilledTest[] = "SystemChild.DISABLED_WatchdogKilled";
constexpr int kWaitMs = 120000;

// Every live process whose program lies below `folder`.
std::vector<pid_t> processesBelow(const QString& folder) {
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || demotest::processGone(pid)) continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (exe.startsWith(folder + QLatin1Char('/'))) found.push_back(pid);
    }
    return found;
}

// The copy's local user admin logs in by itself with its stored password
// (or, with `on` false, no longer does); empty when it does, else what went
// wrong.
QString setAutomaticLogin(const QString& app, bool on = true) {
    if (!QDir().mkpath(app + QStringLiteral("/config"))) return QStringLiteral("no config folder");
    AppData::loadAccounts();  // the built-in admin takes the settings' password
    OstrelDb db(app);
    if (!db.open()) return QStringLiteral("login database not opened: ") + db.databasePath();
    const QList<LocalUser> users = db.queryLocalUsers();
    for (LocalUser user : users) {
        if (user.UserName != QLatin1String("admin")) continue;
        user.AutoLogin = on;
        user.Rememb = true;
        user.Others.RemembAutoLogin = on;
        db.modifyLocalUser(user);
    }
    const QList<LocalUser> stored = db.queryLocalUsers();
    db.close();
    for (const LocalUser& user : stored) {
        if (user.UserName == QLatin1String("admin") && user.AutoLogin == on && user.Rememb) return QString();
    }
    return QStringLiteral("no admin with automatic login %1 among %2 users").arg(on).arg(stored.size());
}

// The running clients of the copy.
std::vector<pid_t> clientsOf(const QString& app) {
    std::vector<pid_t> clients;
    for (pid_t pid : processesBelow(app)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == app + QStringLiteral("/Ostrel"))
            clients.push_back(pid);
    }
    return clients;
}

QByteArray environmentValue(pid_t pid, const QByteArray& name) {
    const QList<QByteArray> entries = helpertest::readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
    for (const QByteArray& entry : entries) {
        if (entry.startsWith(name + '=')) return entry.mid(name.size() + 1);
    }
    return QByteArray();
}

// The screen now, and where the four-colour still shows on it.
struct Screen {
    QImage shot;
    std::vector<QRect> stills;
};

Screen grabScreen() {
    Screen screen;
    screen.shot = helpertest::grabRootWindow().convertToFormat(QImage::Format_RGB32);
    screen.stills = demotest::quadrantPictures(screen.shot);
    return screen;
}

// The first cell shows the still, the cell right of it and the one below it
// (the view's 2 x 2 grid) a picture.
bool showsTheFirstCells(const Screen& screen) {
    if (screen.stills.empty()) return false;
    const QRect first = screen.stills.front();
    return demotest::showsPicture(screen.shot, first.translated(first.width(), 0)) &&
           demotest::showsPicture(screen.shot, first.translated(0, first.height()));
}

// Runs one child test of this program on its own X server.
void runChildOnXvfb(const char* childTest) {
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1600x900x24"), helpertest::selfChildCommand(QLatin1String(childTest)),
        helpertest::xvfbChildEnvironment(kChild, helpertest::screenshotDir()), 3 * kWaitMs);
    EXPECT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
}

TEST(System, WatchdogStartsTheClientFromACopyAndAllEndTogether) { runChildOnXvfb(kChildTest); }

TEST(System, AClientWhoseWatchdogIsKilledEndsByItself) { runChildOnXvfb(kWatchdogKilledTest); }

// The system started as scripts/run.sh --demo starts it, from a copy of the
// application folder, up to the client's restored cells on the screen.
struct RunningSystem {
    QTemporaryDir root;
    QString app;
    QString watchdogLog;
    pid_t daemon = -1;
    std::vector<pid_t> demoProcesses;
    std::unique_ptr<SettingsFile> settings;
    QElapsedTimer sinceStart;

    // Up to the watchdog's first start of the client.
    void start() {
        ASSERT_TRUE(root.isValid());
        const QString base = QFileInfo(root.path()).canonicalFilePath();
        app = base + QStringLiteral("/app");
        ASSERT_TRUE(demotest::copyFolder(QStringLiteral(APP_DIR), app));
        ASSERT_TRUE(QFileInfo::exists(app + QStringLiteral("/OstrelDaemon")));
        ASSERT_TRUE(QFileInfo::exists(app + QStringLiteral("/Ostrel")));
        const QString home = base + QStringLiteral("/home");
        const QString runtime = base + QStringLiteral("/runtime");
        ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("OSTREL_SKIP_LOGIN_TOKEN");

        QString password;
        for (int i = 0; i < 6; ++i) password.append(QChar('0' + QRandomGenerator::global()->bounded(10)));
        const int tolvanPort = demotest::freePort(SOCK_STREAM);
        int rtspPort = 0;
        do rtspPort = demotest::freePort(SOCK_STREAM);
        while (rtspPort == tolvanPort);
        settings = std::make_unique<SettingsFile>(
            QStringLiteral("default_device_password = %1\ndrevik_camera_port = %2\ntolvan_port = %3\n"
                           "onvif_rtsp_port = %4\n")
                .arg(password)
                .arg(demotest::freePort(SOCK_DGRAM))
                .arg(tolvanPort)
                .arg(rtspPort)
                .toUtf8());
        const QString login = setAutomaticLogin(app);
        ASSERT_TRUE(login.isEmpty()) << login.toStdString();

        // As scripts/run.sh --demo: the tool first, then the shell becomes the watchdog.
        const QString demoLog = base + QStringLiteral("/demo.log");
        const QString script = QStringLiteral(
            "\"$1\" --app-dir \"$2\" >\"$3\" 2>&1 & echo $! >\"$3.pid\"\n"
            "until grep -q '^demo: ready' \"$3\"; do kill -0 $! || exit 3; sleep 0.1; done\n"
            "exec \"$2/OstrelDaemon\"\n");
        QByteArray words[] = {
            "/bin/sh", "-c", script.toLocal8Bit(), "sh", DEMO_PROGRAM, app.toLocal8Bit(), demoLog.toLocal8Bit()};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(),
                        words[4].data(), words[5].data(), words[6].data(), nullptr};
        sinceStart.start();
        daemon = fork();
        if (daemon == 0) {
            execv(argv[0], argv);
            _exit(127);
        }
        ASSERT_GT(daemon, 0);

        ASSERT_TRUE(waitUntil([&] { return helpertest::readFile(demoLog).contains("demo: ready"); }, kWaitMs))
            << helpertest::readFile(demoLog).constData();
        const QString ready = QString::fromLocal8Bit(helpertest::readFile(demoLog));
        const QRegularExpressionMatch pids =
            QRegularExpression(QStringLiteral("fake cameras (\\d+) (\\d+) (\\d+)")).match(ready);
        ASSERT_TRUE(pids.hasMatch()) << ready.toStdString();
        demoProcesses = {static_cast<pid_t>(helpertest::readFile(demoLog + ".pid").trimmed().toInt())};
        for (int i = 1; i <= 3; ++i) demoProcesses.push_back(static_cast<pid_t>(pids.captured(i).toInt()));

        // The watchdog starts the client for a login, and only then ends.
        watchdogLog = app + QStringLiteral("/log/ostreltraylog");
        EXPECT_TRUE(waitUntil(
            [&] { return helpertest::readFile(watchdogLog).contains("start client, skip login 0"); }, kWaitMs))
            << helpertest::readFile(watchdogLog).constData();
    }

    // The client signs in by itself and restores the cameras. How long that
    // took is reported, not judged: a loaded machine may take longer.
    void waitForTheCells(const QString& shotName) {
        Screen screen;
        const bool shown = waitUntil(
            [&] {
                screen = grabScreen();
                return showsTheFirstCells(screen);
            },
            kWaitMs);
        std::printf("cameras shown after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
        EXPECT_EQ(screen.shot.size(), QSize(1600, 900));
        screen.shot.save(helpertest::screenshotPath(shotName));
        ASSERT_TRUE(shown) << screen.stills.size() << " stills; "
                           << helpertest::readFile(app + "/log/ostrellog").constData();
    }
};

TEST(SystemChild, DISABLED_Run) {
    if (!helpertest::isChild(kChild)) GTEST_SKIP() << "runs as a child only";
    helpertest::ensureApp();
    RunningSystem system;
    system.start();
    if (HasFatalFailure()) return;
    system.waitForTheCells(QStringLiteral("system-cameras-restored.png"));
    if (HasFatalFailure()) return;
    const QString& app = system.app;
    const QString& watchdogLog = system.watchdogLog;
    const pid_t daemon = system.daemon;
    const std::vector<pid_t>& demoProcesses = system.demoProcesses;
    Screen screen;

    // A crash with no automatic login left: only the watchdog's token brings
    // the window back.
    const std::vector<pid_t> first = clientsOf(app);
    ASSERT_EQ(first.size(), 1u);
    const QString noAuto = setAutomaticLogin(app, false);
    EXPECT_TRUE(noAuto.isEmpty()) << noAuto.toStdString();
    ASSERT_EQ(kill(first.front(), SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return grabScreen().stills.empty(); }, kWaitMs));
    pid_t restarted = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<pid_t> now = clientsOf(app);
            if (now.size() != 1 || now.front() == first.front()) return false;
            restarted = now.front();
            return true;
        },
        kWaitMs));
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    const QByteArray token = environmentValue(restarted, "OSTREL_SKIP_LOGIN_TOKEN");
    const QByteArray cmdline = demotest::commandLine(restarted);
    EXPECT_FALSE(token.isEmpty());
    EXPECT_FALSE(!token.isEmpty() && cmdline.contains(token)) << cmdline.constData();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/Ostrel \\S+ 1$")).match(QString::fromLocal8Bit(cmdline)).hasMatch())
        << cmdline.constData();
    // The Drevik camera takes the new client in place of the killed one:
    // the first cell shows the still again, the two next to it pictures.
    const bool back = waitUntil(
        [&] {
            screen = grabScreen();
            return showsTheFirstCells(screen);
        },
        kWaitMs);
    std::printf("cells shown again %lld ms after the restart, %zu stills\n",
                static_cast<long long>(sinceRestart.elapsed()), screen.stills.size());
    screen.shot.save(helpertest::screenshotPath(QStringLiteral("system-after-restart.png")));
    EXPECT_TRUE(back) << screen.stills.size() << " stills; " << helpertest::readFile(watchdogLog).constData()
                      << helpertest::readFile(app + "/log/ostrellog").constData();
    EXPECT_TRUE(helpertest::readFile(watchdogLog).contains("skip login confirmed"))
        << helpertest::readFile(watchdogLog).constData();

    // SIGTERM to the watchdog: it asks the client to end, which closes in
    // order and ends with 0 before the watchdog's grace runs out (nothing is
    // killed); the watchdog ends with it, and the demo tool with the watchdog.
    const std::vector<pid_t> last = clientsOf(app);
    ASSERT_EQ(last.size(), 1u);
    ASSERT_EQ(kill(daemon, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(daemon, &status, 0), daemon);
    const QByteArray trayLines = helpertest::readFile(watchdogLog);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << trayLines.constData();
    EXPECT_TRUE(trayLines.contains(QStringLiteral("(tray) signal %1 ends the client %2").arg(SIGTERM).arg(last.front()).toUtf8()))
        << trayLines.constData();
    EXPECT_TRUE(trayLines.contains("(tray) client ended normally with 0 on stop signal, exit")) << trayLines.constData();
    EXPECT_FALSE(trayLines.contains("ms, killed")) << trayLines.constData();
    EXPECT_TRUE(demotest::processGone(last.front()));
    for (pid_t pid : demoProcesses) {
        EXPECT_TRUE(waitUntil([&] { return demotest::processGone(pid); }, kWaitMs)) << pid;
    }
    EXPECT_TRUE(waitUntil([&] { return processesBelow(app).empty(); }, kWaitMs));
}


// The watchdog killed: nothing would supervise the client any more, so it
// ends by itself in order, and the demo tool goes with the watchdog.
TEST(SystemChild, DISABLED_WatchdogKilled) {
    if (!helpertest::isChild(kChild)) GTEST_SKIP() << "runs as a child only";
    helpertest::ensureApp();
    RunningSystem system;
    system.start();
    if (HasFatalFailure()) return;
    system.waitForTheCells(QStringLiteral("system-before-watchdog-killed.png"));
    if (HasFatalFailure()) return;
    const std::vector<pid_t> clients = clientsOf(system.app);
    ASSERT_EQ(clients.size(), 1u);

    ASSERT_EQ(kill(system.daemon, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(system.daemon, &status, 0), system.daemon);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(waitUntil([&] { return demotest::processGone(clients.front()); }, kWaitMs));
    const QByteArray clientLog = helpertest::readFile(system.app + "/log/ostrellog");
    EXPECT_TRUE(clientLog.contains("(frmostrel) watchdog gone, the client ends")) << clientLog.constData();
    EXPECT_TRUE(clientLog.contains("ostrel exited ...")) << clientLog.constData();
    for (pid_t pid : system.demoProcesses) {
        EXPECT_TRUE(waitUntil([&] { return demotest::processGone(pid); }, kWaitMs)) << pid;
    }
    EXPECT_TRUE(waitUntil([&] { return processesBelow(system.app).empty(); }, kWaitMs));
}

}  // namespace
