// OstrelDaemon as a user starts it: a copy in a temporary application folder
// with a setup.ini and the fake client beside it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/otheruser.h"
#include "clientrecord.h"
#include "daemonmain.h"
#include "support/boxcloser.h"
#include "support/traytest.h"

namespace {

using FakeOstrelClient::Start;
using traytest::waitFor;

// SecondCopyOfTheSameUserGivesUp sets this variable for its child, armBoxCloser() reads it, and
// daemonEnvironment() strips it so that a real watchdog does not inherit it from the test run.
const char kChildVariable[] = "OSTRELTRAY_TEST_CHILD";
const char kLockName[] = "iOstrel-B4570B86-B91C-4765-910B-8AC47F2DDAAF";

// ---- child side: this program run as a second watchdog ----

BoxCloser *g_closer = nullptr;

// Called while the child's application object is made: the watchdog's modal
// "already started" box is closed as soon as it shows.
void armBoxCloser()
{
    // The hook runs for the parent's application object too, so the variable keeps it idle there.
    // The null check keeps one closer, and one list of boxes, should a second application object
    // be made.
    if (qEnvironmentVariableIsSet(kChildVariable) && !g_closer) {
        g_closer = new BoxCloser;
    }
}
Q_COREAPP_STARTUP_FUNCTION(armBoxCloser)

TEST(DaemonChild, DISABLED_SecondCopy)
{
    // Qt's application classes go on referring to argc and argv after construction, so all three
    // have static storage and outlive the call.
    static int argc = 1;
    static char name[] = "OstrelDaemon";
    static char *argv[] = {name, nullptr};
    // The result is checked here, inside the child, because the process itself ends with gtest's
    // own result. The parent test reads that as 0 when these expectations hold.
    EXPECT_EQ(ostrelDaemonMain(argc, argv), -1);
    // Null means that the variable was not set or that no application object was made. The next
    // line dereferences the pointer, hence ASSERT.
    ASSERT_NE(g_closer, nullptr);
    EXPECT_EQ(g_closer->boxes(), QStringList{QStringLiteral("Alert|Ostrel already started!")});
}

// ---- parent side ----

void ensureCoreApp()
{
    // Qt allows one application object at a time, so the first fixture makes it and later ones
    // find it. DaemonChild does not use the fixture, which leaves the place free for the object
    // made under ostrelDaemonMain().
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "ostreltray_daemon_test";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);  // lives until the program ends
    }
}

// A temporary application folder holding a copy of the watchdog, the fake
// client and setup.ini (English).
class DaemonFolder
{
public:
    DaemonFolder()
    {
        // A constructor cannot use ASSERT, so the outcome is kept in m_valid for SetUp() to test.
        // The chain stops at the first step that fails, and the folder has to come first because
        // QFile::copy() creates no folders.
        const QString daemon = app() + QStringLiteral("/OstrelDaemon");
        m_valid = m_root.isValid() && QDir().mkpath(app()) && QFile::copy(traytest::daemonProgram(), daemon) &&
                  QFile::setPermissions(daemon, QFile::permissions(traytest::daemonProgram())) &&
                  FakeOstrelClient::install(traytest::fakeClientProgram(), app()) &&
                  traytest::writeSetupIni(app(), "[System]\nLanguage=en_us\n");
    }

    bool isValid() const { return m_valid; }
    QString root() const { return m_root.path(); }
    QString app() const { return m_root.path() + QStringLiteral("/app"); }
    QString log() const { return QString::fromUtf8(traytest::readFile(app() + QStringLiteral("/log/ostreltraylog"))); }
    QList<Start> starts() const { return FakeOstrelClient::starts(app()); }
    bool control(const QStringList &runs) const { return FakeOstrelClient::writeControl(app(), runs); }
    bool connected(qint64 pid) const
    {
        // Filtered by pid, because several clients write their events into the same folder over a
        // test and an earlier one's "connected" must not count for a later one.
        return !FakeOstrelClient::eventsOf(app(), QStringLiteral("connected"), pid).isEmpty();
    }

    // The n-th client start, once it has connected to the watchdog.
    Start waitConnected(int n) const
    {
        // The size is tested before at(n), which needs a valid index: for n = 1 two starts must be
        // recorded. After a timeout value(n) gives a default Start, which signalClient() then
        // refuses.
        EXPECT_TRUE(waitFor([&] { return starts().size() > n && connected(starts().at(n).pid); }))
            << "client start " << n << " never connected";
        return starts().value(n);
    }

private:
    // Deletes the folder with its contents when destroyed. The fixture owns it, while the QProcess
    // objects are locals of the test bodies and so are gone before it.
    QTemporaryDir m_root;
    bool m_valid = false;
};

// Empty arguments mean different things: an empty runtimeDir removes XDG_RUNTIME_DIR, while an
// empty tmpDir leaves TMPDIR as inherited.
QProcessEnvironment daemonEnvironment(const QString &runtimeDir, const QString &tmpDir = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets a GUI program run on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (runtimeDir.isEmpty()) {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    } else {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    }
    if (!tmpDir.isEmpty()) {
        env.insert(QStringLiteral("TMPDIR"), tmpDir);
    }
    // A token left in the shell that runs the tests must not influence what
    // StartsTheClientAndEndsWithIt finds in its clients.
    env.remove(QStringLiteral("OSTREL_SKIP_LOGIN_TOKEN"));
    env.remove(QLatin1String(kChildVariable));
    return env;
}

// Without XDG_RUNTIME_DIR Qt makes "runtime-<user>" in the temporary folder;
// a regular file in its place leaves Qt no runtime folder to offer.
bool spoilRuntimeDir(const QString &tmpDir, const char *userName)
{
    return traytest::writeFile(tmpDir + QStringLiteral("/runtime-") + QLatin1String(userName), "x");
}

// A folder that only this user may use, as Qt wants a runtime folder to be.
QString makeRuntimeDir(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The last parameter lets AnotherUserIsNotBlocked pass in a process that runs as someone else.
// Ownership comes back to the caller, and destroying a QProcess that still runs kills it, so a
// failed test leaves no watchdog behind.
std::unique_ptr<QProcess> startDaemon(const DaemonFolder &folder, const QProcessEnvironment &env,
                                      std::unique_ptr<QProcess> process = std::make_unique<QProcess>())
{
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The parent of app(), not app() itself: setup.ini and the client lie in app(), so a lookup
    // relative to the working directory would miss them.
    process->setWorkingDirectory(folder.root());
    process->start(folder.app() + QStringLiteral("/OstrelDaemon"), QStringList());
    EXPECT_TRUE(process->waitForStarted(30000)) << process->errorString().toStdString();
    return process;
}

::testing::AssertionResult endedWith(QProcess &process, int code)
{
    // Call this once for a process. waitForFinished() also returns false for one already known to
    // have ended, which would be reported here as not ending. After a real timeout the watchdog is
    // killed so that it does not outlive the test.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return ::testing::AssertionFailure() << "the watchdog did not end";
    }
    // The status is tested beside the code, because the exit code says nothing after a crash and
    // could happen to equal the expected one.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != code) {
        return ::testing::AssertionFailure() << "the watchdog ended with " << process.exitCode()
                                             << (process.exitStatus() == QProcess::CrashExit ? " (crash)" : "");
    }
    return ::testing::AssertionSuccess();
}

// Signals one client start. A start that never reported holds pid 0, and
// kill(0) or kill(-1) would reach the whole test run: such a start fails the
// test instead.
void signalClient(const Start &client, int signal)
{
    // ASSERT leaves this helper alone, not the calling test: the signal is skipped, the failure is
    // recorded and the caller goes on.
    ASSERT_GT(client.pid, 1) << "no client start to signal";
    ::kill(static_cast<pid_t>(client.pid), signal);
}

void terminateClient(const Start &client)
{
    signalClient(client, SIGTERM);  // the fake ends with 0, and so does its watchdog
}

int countIn(const QString &log, const QString &pattern)
{
    return log.count(QRegularExpression(pattern));
}

// gtest makes a new fixture for each test, so each has its own folder and counts its client starts
// from 0.
class Daemon : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApp();
        // A fatal failure in SetUp() keeps gtest from running the test body on a half-made folder.
        ASSERT_TRUE(folder.isValid());
    }

    DaemonFolder folder;
};

TEST_F(Daemon, StartsTheClientAndEndsWithIt)
{
    // One entry is enough for both watchdog runs below, each of which starts one client.
    ASSERT_TRUE(folder.control({QStringLiteral("exit=0")}));
    const QProcessEnvironment env = daemonEnvironment(makeRuntimeDir(folder.root() + QStringLiteral("/runtime")));

    for (int run = 0; run < 2; ++run) {
        auto daemon = startDaemon(folder, env);
        EXPECT_TRUE(endedWith(*daemon, 0)) << "run " << run;
    }
    const QList<Start> starts = folder.starts();
    ASSERT_EQ(starts.size(), 2);
    for (const Start &start : starts) {
        ASSERT_EQ(start.args.size(), 2);
        EXPECT_TRUE(traytest::isBracedUuid(start.args.at(0))) << start.args.at(0).toStdString();
        EXPECT_EQ(start.args.at(1), QStringLiteral("0"));
        EXPECT_FALSE(start.hasToken);
    }
    EXPECT_NE(starts.at(0).args.at(0), starts.at(1).args.at(0));  // a new server name at every start

    // Read after both runs have ended. Finding each line twice also shows that the second run
    // appended to the log of the first.
    const QString log = folder.log();
    EXPECT_EQ(countIn(log, QStringLiteral("\\] \\[Info \\]\\[main  \\] \\(\\d+ *\\) \\(apint\\) build version  \\d{4}-")), 2)
        << log.toStdString();
    EXPECT_EQ(countIn(log, QStringLiteral("\\(tray\\) NormalExit to exit\n")), 2);
}

TEST_F(Daemon, StopSignalsTakeTheClientAlong)
{
    ASSERT_TRUE(folder.control({QStringLiteral("wait")}));
    const QProcessEnvironment env = daemonEnvironment(makeRuntimeDir(folder.root() + QStringLiteral("/runtime")));
    const int stops[] = {SIGTERM, SIGINT, SIGHUP};
    int run = 0;
    for (const int stop : stops) {
        SCOPED_TRACE(stop);
        auto daemon = startDaemon(folder, env);
        // All three watchdogs share one folder, so the stops wait for starts 0, 1 and 2 in turn.
        // Waiting for the connection makes sure that there is a client to end when the signal
        // comes.
        const Start client = folder.waitConnected(run++);
        ASSERT_EQ(::kill(static_cast<pid_t>(daemon->processId()), stop), 0);
        EXPECT_TRUE(endedWith(*daemon, 0));
        // Asked to end as on "Quit", the client ended before its watchdog.
        EXPECT_FALSE(FakeOstrelClient::eventsOf(folder.app(), QStringLiteral("sigterm"), client.pid).isEmpty());
        EXPECT_FALSE(traytest::processAlive(static_cast<pid_t>(client.pid)));
        const QString log = folder.log();
        // The signal number and the client's pid tie the line to this run, so the count stays 1
        // although the log keeps growing.
        EXPECT_EQ(countIn(log, QStringLiteral("\\[Info \\]\\[main  \\] \\(\\d+ *\\) \\(tray\\) signal %1 ends the client %2\n")
                                   .arg(stop)
                                   .arg(client.pid)),
                  1)
            << log.toStdString();
    }
    EXPECT_EQ(folder.starts().size(), run);  // nothing started again
}

TEST_F(Daemon, SecondCopyOfTheSameUserGivesUp)
{
    ASSERT_TRUE(folder.control({QStringLiteral("wait")}));
    // Both copies get this same runtime folder, and with it the same lock file; with a folder each
    // they would not meet.
    const QString runtime = makeRuntimeDir(folder.root() + QStringLiteral("/runtime"));
    const QProcessEnvironment env = daemonEnvironment(runtime);
    auto first = startDaemon(folder, env);
    const Start client = folder.waitConnected(0);
    EXPECT_TRUE(QFileInfo::exists(runtime + QLatin1Char('/') + QLatin1String(kLockName) + QStringLiteral(".lock")));

    // This program, beside the watchdog, runs the watchdog's main() once more.
    const QString self = folder.app() + QStringLiteral("/ostreltray_daemon_test");
    // /proc/self/exe is a link, so it is resolved to the real program first. The copy lies in
    // app() because the log lines of both copies are counted in one file below.
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), self));
    ASSERT_TRUE(QFile::setPermissions(self, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QProcess second;
    QProcessEnvironment childEnv = env;
    // Has to be put in again, since daemonEnvironment() removed it. Without it no closer is armed
    // and the modal box would hold the child until the timeout.
    childEnv.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    second.setProcessEnvironment(childEnv);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(self, {QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=DaemonChild.DISABLED_SecondCopy")});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray output = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << output.constData();
    // The exit code alone would not do, because a filter that matches no test can also end with 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();

    // Both start-up lines and the warning in the one log.
    const QString log = folder.log();
    EXPECT_EQ(countIn(log, QStringLiteral("\\(apint\\) build version ")), 2) << log.toStdString();
    EXPECT_EQ(countIn(log, QStringLiteral("\\[Warning\\]\\[main  \\] \\(\\d+ *\\) \\(main\\) Ostrel already started!\n")), 1);

    // Looked at before the client is ended: the refused copy must have left the first watchdog
    // running and started no client of its own.
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(folder.starts().size(), 1);
    terminateClient(client);
    EXPECT_TRUE(endedWith(*first, 0));
}

TEST_F(Daemon, KilledCopyLeavesTheLockToTheNext)
{
    ASSERT_TRUE(folder.control({QStringLiteral("wait")}));
    // No usable runtime folder: the lock goes to the temporary folder, with
    // the user in its name.
    const QString tmp = makeRuntimeDir(folder.root() + QStringLiteral("/tmp"));
    const passwd *me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    ASSERT_TRUE(spoilRuntimeDir(tmp, me->pw_name));
    const QProcessEnvironment env = daemonEnvironment(QString(), tmp);
    // The lock carries the numeric user id, for example "-1000.lock" for user 1000, whereas the
    // spoiled runtime folder goes by the user's name.
    const QString lock = QStringLiteral("%1/%2-%3.lock").arg(tmp, QLatin1String(kLockName)).arg(::getuid());

    auto first = startDaemon(folder, env);
    const Start firstClient = folder.waitConnected(0);
    EXPECT_TRUE(QFileInfo::exists(lock));
    // QProcess::kill() sends SIGKILL, which gives the watchdog no chance to remove its lock or end
    // its client. The test therefore ends the client itself.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(30000));
    signalClient(firstClient, SIGKILL);
    EXPECT_TRUE(QFileInfo::exists(lock));  // left behind

    auto next = startDaemon(folder, env);
    const Start nextClient = folder.waitConnected(1);
    // A different server name shows that this client belongs to the new watchdog and not to the
    // killed one.
    EXPECT_NE(nextClient.args.at(0), firstClient.args.at(0));
    EXPECT_EQ(countIn(folder.log(), QStringLiteral("already started")), 0);
    terminateClient(nextClient);
    EXPECT_TRUE(endedWith(*next, 0));
}

TEST_F(Daemon, AnotherUserIsNotBlocked)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a watchdog as another user";
    }
    if (!ostrel::testsupport::buildReachableByOtherUsers()) {
        GTEST_SKIP() << "the build lies in a folder other users cannot enter";
    }
    const DaemonFolder &mine = folder;
    DaemonFolder theirs;
    ASSERT_TRUE(theirs.isValid());
    ASSERT_TRUE(mine.control({QStringLiteral("wait")}));
    ASSERT_TRUE(theirs.control({QStringLiteral("wait")}));

    // One shared temporary folder for both users, as /tmp is.
    const QString shared = mine.root() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    // World-writable with the sticky bit: either user can create a lock here, but neither can
    // remove the other's.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    // QTemporaryDir makes folders for their owner alone. The other user has to pass through this
    // one to reach "shared", and through the next to reach its own watchdog.
    ASSERT_EQ(::chmod(QFile::encodeName(mine.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(theirs.root()).constData(), 0755), 0);
    QProcess chown;
    // Comes after the folder has been filled, so that -R also covers the control file. Their
    // watchdog must be able to write its log under app().
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QString::number(traytest::kNobody), theirs.app()});
    ASSERT_TRUE(chown.waitForFinished() && chown.exitCode() == 0);

    // Both names are spoiled so that both watchdogs fall back to the shared folder, where nothing
    // but the user id keeps their locks apart.
    ASSERT_TRUE(spoilRuntimeDir(shared, "root"));
    ASSERT_TRUE(spoilRuntimeDir(shared, "nobody"));
    auto first = startDaemon(mine, daemonEnvironment(QString(), shared));
    const Start myClient = mine.waitConnected(0);

    QProcessEnvironment theirEnv = daemonEnvironment(QString(), shared);
    // The inherited HOME is that of the root user running the test, so the other user gets a
    // folder it owns.
    theirEnv.insert(QStringLiteral("HOME"), theirs.app());
    auto second = startDaemon(theirs, theirEnv, std::make_unique<traytest::ProcessAsUser>(traytest::kNobody));
    const Start theirClient = theirs.waitConnected(0);
    EXPECT_EQ(countIn(theirs.log(), QStringLiteral("already started")), 0) << theirs.log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("%1/%2-0.lock").arg(shared, QLatin1String(kLockName))));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("%1/%2-%3.lock").arg(shared, QLatin1String(kLockName)).arg(traytest::kNobody)));

    terminateClient(theirClient);
    terminateClient(myClient);
    EXPECT_TRUE(endedWith(*second, 0));
    EXPECT_TRUE(endedWith(*first, 0));
}

}  // namespace
