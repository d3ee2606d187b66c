// The client's entry as a process: the test program copies itself as
// "<app folder>/Ostrel" and runs the entry there with test windows, while
// this process plays the watchdog's local server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <signal.h>
#include <vector>

#include <cstdlib>
#include <memory>

#include "app/appdata.h"
#include "app/clientmain.h"
#include "clientcontract.h"
#include "db/ostreldb.h"
#include "ipc/netsdkworker.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"

using ostrel::testsupport::waitUntilPumping;

namespace {

const char kChild[] = "entry";
const char kChildTest[] = "EntryChild.DISABLED_Run";
const char kArgsVariable[] = "OSTREL_ENTRY_ARGS";        // client arguments, "|" between them
const char kLoginVariable[] = "OSTREL_ENTRY_LOGIN";      // the windows' behaviour, below
const char kMarkersVariable[] = "OSTREL_ENTRY_MARKERS";  // folder of the child's markers

QString markerPath(const QString &name)
{
    return qEnvironmentVariable(kMarkersVariable) + QLatin1Char('/') + name;
}

// Whole or not at all: the test reads a marker as soon as it exists.
void writeMarker(const QString &name, const QByteArray &content)
{
    const QString part = markerPath(name + QStringLiteral(".part"));
    if (helpertest::writeFile(part, content)) {
        QFile::remove(markerPath(name));
        QFile::rename(part, markerPath(name));
    }
}

__attribute__((no_sanitize("undefined"), noinline)) void writeThroughNull()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

// The LAN stacks stay untouched: the worker's calls are only noted.
void replaceLanStacks()
{
    NetSDKWorker::LanSeam seam;
    seam.replaceStacks = [](const std::vector<int> &) { return 0; };
    NetSDKWorker::Instance()->setLanSeam(seam);
}

}  // namespace

// The client's arguments: from the test's variable, or, when a real
// watchdog started this program, its own command line.
QList<QByteArray> clientArguments()
{
    QList<QByteArray> args;
    if (qEnvironmentVariableIsSet(kArgsVariable)) {
        const QString text = qEnvironmentVariable(kArgsVariable);
        if (!text.isEmpty()) {
            for (const QString &arg : text.split(QLatin1Char('|'))) {
                args.append(arg.toUtf8());
            }
        }
        return args;
    }
    args = helpertest::readFile(QStringLiteral("/proc/self/cmdline")).split('\0');
    args.removeFirst();  // the program
    if (!args.isEmpty() && args.last().isEmpty()) {
        args.removeLast();  // after the final terminator
    }
    return args;
}

// The child: the entry with test windows. The login dialog writes "dialog"
// and rejects at once, accepts at once as a local login, or waits until the
// application quits. The main window writes "main" with the current local
// user; with "crash" it then crashes, with "crash-once" only when no start
// before it did (the next one ends the loop with 0).
TEST(EntryChild, DISABLED_Run)
{
    if (!helpertest::isChild(kChild)) {
        GTEST_SKIP() << "runs as a child only";
    }
    static QByteArray program = QFile::encodeName(helpertest::selfExe());
    static QList<QByteArray> args = clientArguments();
    static std::vector<char *> argv;
    argv.push_back(program.data());
    for (QByteArray &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int argc = int(argv.size()) - 1;

    qAddPreRoutine(replaceLanStacks);
    ClientWindows windows;
    const QString mode = qEnvironmentVariable(kLoginVariable);
    windows.login = [mode] {
        auto dialog = std::make_unique<QDialog>();
        const bool shownBefore = QFileInfo::exists(markerPath(QStringLiteral("dialog")));
        writeMarker(shownBefore ? QStringLiteral("dialog-again") : QStringLiteral("dialog"), "shown");
        if (mode == QLatin1String("crash-once")) {
            AppData::LoginMethod = 0;
            QTimer::singleShot(0, dialog.get(), &QDialog::accept);
        } else if (mode != QLatin1String("wait")) {
            QTimer::singleShot(0, dialog.get(), &QDialog::reject);
        }
        return dialog;
    };
    windows.main = [mode] {
        const bool crashedBefore = QFileInfo::exists(markerPath(QStringLiteral("main")));
        writeMarker(crashedBefore ? QStringLiteral("main-again") : QStringLiteral("main"),
                    AppData::localUser().UserName.toUtf8());
        if (mode == QLatin1String("crash") || (mode == QLatin1String("crash-once") && !crashedBefore)) {
            writeThroughNull();
        }
        if (mode == QLatin1String("crash-once")) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return std::make_unique<QWidget>();
    };
    std::exit(ostrelMain(argc, argv.data(), windows));
}

namespace {

// The watchdog's side of the control connections: one token per start,
// spent by its first confirmation; or a server that never answers.
class WatchdogStandIn : public QObject
{
public:
    explicit WatchdogStandIn(bool silent = false) : silent(silent)
    {
        name = QUuid::createUuid().toString();
        connect(&server, &QLocalServer::newConnection, this, &WatchdogStandIn::onConnection);
        ok = server.listen(name);
    }

    QByteArray issue()
    {
        token.clear();
        for (int i = 0; i < ClientContract::kSkipLoginTokenHexDigits; ++i) {
            token.append("0123456789abcdef"[QRandomGenerator::global()->bounded(16)]);
        }
        return token;
    }

    bool ok = false;
    QString name;
    QByteArray token;
    int skipRequests = 0;
    int loggedIn = 0;

private:
    void onConnection()
    {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            // A later socket may reuse a freed one's address: its bytes go with it.
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                buffers.remove(socket);
                socket->deleteLater();
            });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onData(socket); });
        }
    }

    void onData(QLocalSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const QByteArray prefix(ClientContract::kSkipRequestPrefix);
        if (buffer == ClientContract::kLoggedIn) {
            ++loggedIn;
            socket->disconnectFromServer();
        } else if (buffer.startsWith(prefix) &&
                   buffer.size() >= prefix.size() + ClientContract::kSkipLoginTokenHexDigits) {
            ++skipRequests;
            if (silent) {
                return;
            }
            const bool accepted = !token.isEmpty() && buffer.mid(prefix.size()) == token;
            if (accepted) {
                token.clear();
            }
            socket->write(accepted ? ClientContract::kSkipAccepted : ClientContract::kSkipRefused);
            socket->flush();
            socket->disconnectFromServer();
        }
    }

    bool silent;
    QLocalServer server;
    QHash<QLocalSocket *, QByteArray> buffers;
};

class Entry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        ASSERT_TRUE(appDir.isValid());
        ASSERT_TRUE(markers.isValid());
        ASSERT_TRUE(dataHome.isValid());
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        program = helpertest::copySelf(appDir.path(), QStringLiteral("Ostrel"));
        ASSERT_FALSE(program.isEmpty());
    }

    QProcessEnvironment environment(const QString &args, const char *login, const QByteArray &token = {})
    {
        QProcessEnvironment env = helpertest::childEnvironment(kChild);
        env.insert(QLatin1String(kArgsVariable), args);
        env.insert(QLatin1String(kLoginVariable), QLatin1String(login));
        env.insert(QLatin1String(kMarkersVariable), markers.path());
        env.remove(QLatin1String(ClientContract::kSkipLoginTokenVariable));
        if (!token.isEmpty()) {
            env.insert(QLatin1String(ClientContract::kSkipLoginTokenVariable), QString::fromLatin1(token));
        }
        return env;
    }

    void seedUsers()
    {
        OstrelDb db(appDir.path());
        ASSERT_TRUE(db.open());
        for (const auto &[name, time] : {std::pair{"older", "2024-01-01 10:00:00"},
                                          std::pair{"newest", "2025-06-01 10:00:00"}}) {
            LocalUser user;
            user.UserName = QLatin1String(name);
            user.LastLoginTime = QLatin1String(time);
            db.addLocalUser(user);
        }
        db.close();
    }

    std::unique_ptr<QProcess> start(const QProcessEnvironment &env)
    {
        std::unique_ptr<QProcess> process(helpertest::startChild(program, QLatin1String(kChildTest), env));
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // Waits (serving the stand-in's connections) for the process to end.
    static bool finished(QProcess &process, int timeoutMs = 60000)
    {
        return waitUntilPumping([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    QString markerFile(const char *name) const { return markers.path() + QLatin1Char('/') + QLatin1String(name); }
    bool hasMarker(const char *name) const { return QFileInfo::exists(markerFile(name)); }
    QByteArray marker(const char *name) const { return helpertest::readFile(markerFile(name)); }
    QString file(const QString &relative) const { return appDir.path() + QLatin1Char('/') + relative; }
    QStringList logLines() const
    {
        const QString text = QString::fromUtf8(helpertest::readFile(file(QStringLiteral("log/ostrellog"))));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static void expectTokenGone(qint64 pid, const QByteArray &token)
    {
        const QString proc = QStringLiteral("/proc/%1/").arg(pid);
        const QByteArray environ = helpertest::readFile(proc + QStringLiteral("environ"));
        const QByteArray cmdline = helpertest::readFile(proc + QStringLiteral("cmdline"));
        ASSERT_FALSE(cmdline.isEmpty());
        EXPECT_FALSE(environ.contains(token));
        EXPECT_FALSE(environ.contains(ClientContract::kSkipLoginTokenVariable));
        EXPECT_FALSE(cmdline.contains(token));
    }

    QTemporaryDir appDir;
    QTemporaryDir markers;
    QTemporaryDir dataHome;
    QString program;
};

TEST_F(Entry, FewArgumentsOnlyStartTheWatchdog)
{
    const QString startedMarker = markers.path() + QStringLiteral("/daemon");
    ASSERT_TRUE(helpertest::writeFile(file(QStringLiteral("OstrelDaemon")),
                                      "#!/bin/sh\necho \"$#\" > '" + startedMarker.toUtf8() + "'\n"));
    QFile::setPermissions(file(QStringLiteral("OstrelDaemon")), QFile::ReadOwner | QFile::ExeOwner);
    for (const char *args : {"", "srv"}) {
        SCOPED_TRACE(args);
        QFile::remove(startedMarker);
        const helpertest::ChildResult result =
            helpertest::runChild(program, QLatin1String(kChildTest), environment(QLatin1String(args), "reject"));
        ASSERT_TRUE(result.finished) << result.output.toStdString();
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return QFileInfo::exists(startedMarker); }));
        EXPECT_EQ(helpertest::readFile(startedMarker), QByteArray("0\n"));  // started without arguments
        EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("log"))));
        EXPECT_FALSE(hasMarker("dialog"));
    }
}

TEST_F(Entry, ConfirmedSkipGoesStraightOnAndQuitsInOrder)
{
    seedUsers();
    WatchdogStandIn watchdog;
    ASSERT_TRUE(watchdog.ok);
    const QByteArray token = watchdog.issue();
    std::unique_ptr<QProcess> client = start(environment(watchdog.name + QStringLiteral("|1"), "reject", token));
    ASSERT_TRUE(waitUntilPumping([&] { return hasMarker("main") || client->state() == QProcess::NotRunning; }, 60000))
        << client->readAll().toStdString();
    ASSERT_TRUE(hasMarker("main")) << client->readAll().toStdString();
    EXPECT_EQ(marker("main"), QByteArray("newest"));
    EXPECT_FALSE(hasMarker("dialog"));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("config/setup.ini"))));
    EXPECT_TRUE(waitUntilPumping([&] { return watchdog.loggedIn == 1; }, 60000));
    expectTokenGone(client->processId(), token);

    client->terminate();
    ASSERT_TRUE(finished(*client));
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 0) << client->readAll().toStdString();

    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    const QRegularExpression form(QStringLiteral(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[\w+ *\]\[\w+ *\] \(\d+ *\) \(\w+\) )"));
    for (const QString &line : lines) {
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    }
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("(main) ostrel exited ..."))) << lines.last().toStdString();

    // The steps in their order: start, then stop in reverse.
    const QStringList steps = {
        QStringLiteral("start ota"),     QStringLiteral("start fw online upgrader"),
        QStringLiteral("start cpu usage"), QStringLiteral("start NetSDKWorker"),
        QStringLiteral("stop cpu usage"), QStringLiteral("stop ota"),
        QStringLiteral("stop fw online upgrader"), QStringLiteral("stop NetSDKWorker"),
        QStringLiteral("close db"),      QStringLiteral("ostrel exited ..."),
    };
    int at = 0;
    for (const QString &step : steps) {
        while (at < lines.size() && !lines.at(at).endsWith(step)) {
            ++at;
        }
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << step.toStdString();
    }

    // The same token a second time: spent, so the dialog shows.
    QDir(markers.path()).removeRecursively();
    QDir().mkpath(markers.path());
    std::unique_ptr<QProcess> again = start(environment(watchdog.name + QStringLiteral("|1"), "reject", token));
    ASSERT_TRUE(finished(*again));
    EXPECT_EQ(again->exitCode(), 0);
    EXPECT_TRUE(hasMarker("dialog"));
    EXPECT_FALSE(hasMarker("main"));
    EXPECT_EQ(watchdog.loggedIn, 1);
}

TEST_F(Entry, UnconfirmedSkipShowsTheLoginDialog)
{
    struct Case {
        const char *what;
        bool silent;
        const char *skip;
        bool issued;  // the token given is the one the server issued
        bool tokenGiven;
        bool interrupt;  // SIGINT instead of SIGTERM
    };
    const Case cases[] = {
        {"no token", false, "1", true, false, false},
        {"wrong token", false, "1", false, true, false},
        {"silent server", true, "1", true, true, false},
        {"skip abc", false, "abc", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(markers.path()).removeRecursively();
        QDir().mkpath(markers.path());
        WatchdogStandIn watchdog(c.silent);
        ASSERT_TRUE(watchdog.ok);
        const QByteArray issued = watchdog.issue();
        QByteArray given = issued;
        if (!c.issued) {
            given = QByteArray(ClientContract::kSkipLoginTokenHexDigits, 'a');
        }
        std::unique_ptr<QProcess> client = start(environment(
            watchdog.name + QLatin1Char('|') + QLatin1String(c.skip), "wait", c.tokenGiven ? given : QByteArray()));
        ASSERT_TRUE(waitUntilPumping([&] { return hasMarker("dialog") || client->state() == QProcess::NotRunning; },
                                     60000));
        ASSERT_TRUE(hasMarker("dialog")) << client->readAll().toStdString();
        if (c.tokenGiven) {
            expectTokenGone(client->processId(), given);
        }
        // The watchdog's Quit (or an interrupt) ends the dialog: nobody logged in.
        ::kill(pid_t(client->processId()), c.interrupt ? SIGINT : SIGTERM);
        ASSERT_TRUE(finished(*client));
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
        EXPECT_FALSE(hasMarker("main"));
        EXPECT_EQ(watchdog.loggedIn, 0);
        EXPECT_EQ(watchdog.token, issued) << "the issued token is still unspent";
    }
}

// A crash after start-up leaves a dump below the application folder and
// ends the process by the signal, which the watchdog takes as a crash.
TEST_F(Entry, CrashLeavesADumpAndDiesByTheSignal)
{
    WatchdogStandIn watchdog;
    ASSERT_TRUE(watchdog.ok);
    const QByteArray token = watchdog.issue();
    std::unique_ptr<QProcess> client = start(environment(watchdog.name + QStringLiteral("|1"), "crash", token));
    ASSERT_TRUE(finished(*client));
    EXPECT_TRUE(hasMarker("main"));
    EXPECT_EQ(client->exitStatus(), QProcess::CrashExit);
    const QStringList dumps = QDir(file(QStringLiteral("crashdir"))).entryList({QStringLiteral("*.dmp")});
    ASSERT_EQ(dumps.size(), 1) << client->readAll().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.dmp$)"))
                    .match(dumps.first())
                    .hasMatch())
        << dumps.first().toStdString();
    const QByteArray dump = helpertest::readFile(file(QStringLiteral("crashdir/")) + dumps.first());
    EXPECT_TRUE(dump.startsWith("generate crash dmp\nsignal 11\n")) << dump.left(200).toStdString();
}

TEST_F(Entry, RejectedLoginEndsWithoutStartingWorkers)
{
    WatchdogStandIn watchdog;
    ASSERT_TRUE(watchdog.ok);
    std::unique_ptr<QProcess> client = start(environment(watchdog.name + QStringLiteral("|0"), "reject"));
    ASSERT_TRUE(finished(*client));
    EXPECT_EQ(client->exitCode(), 0) << client->readAll().toStdString();
    EXPECT_TRUE(hasMarker("dialog"));
    EXPECT_FALSE(hasMarker("main"));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("config/setup.ini"))));
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("ostrel exited ...")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("start NetSDKWorker")));
    EXPECT_EQ(watchdog.loggedIn, 0);
    EXPECT_EQ(watchdog.skipRequests, 0);
}

}  // namespace

namespace {

// Processes whose program is `path` (a detached watchdog is no child of ours).
QList<qint64> processIds(const QString &path)
{
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == path) {
            pids << pid;
        }
    }
    return pids;
}

int processesRunning(const QString &path)
{
    return int(processIds(path).size());
}

// The built watchdog and client together: the client alone starts the
// watchdog, which starts the client for a login; that client waits in its
// login window until a quit is asked of it, then ends with 0, and so does
// the watchdog.
TEST(EntryWithWatchdog, ClientAloneBringsUpTheWatchdogAndBothEnd)
{
    helpertest::ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString client = folder + QStringLiteral("/Ostrel");
    const QString watchdog = folder + QStringLiteral("/OstrelDaemon");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_CLIENT_PROGRAM), client));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_WATCHDOG_PROGRAM), watchdog));
    const QString runtime = folder + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QLatin1String(ClientContract::kSkipLoginTokenVariable));
    // Its channels go to a file, not a pipe: the watchdog it starts and that
    // one's client inherit them, and a write into a pipe nobody reads any
    // more would kill them.
    const QString firstOutput = folder + QStringLiteral("/first-run.txt");
    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(folder);
    first.setStandardOutputFile(firstOutput);
    first.setStandardErrorFile(firstOutput, QIODevice::Append);
    first.start(client, QStringList());
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << helpertest::readFile(firstOutput).toStdString();

    const QString clientLog = folder + QStringLiteral("/log/ostrellog");
    const QString watchdogLog = folder + QStringLiteral("/log/ostreltraylog");
    // Its log begins after its quit handler is in place: a quit before that
    // would kill it, and the watchdog would take that for a crash.
    ASSERT_TRUE(ostrel::testsupport::waitUntil(
        [&] { return processesRunning(client) == 1 && QFileInfo(clientLog).size() > 0; }, 60000));
    for (const qint64 pid : processIds(client)) {
        ::kill(pid_t(pid), SIGTERM);
    }
    EXPECT_TRUE(ostrel::testsupport::waitUntil(
        [&] {
            return QFileInfo::exists(clientLog) && QFileInfo::exists(watchdogLog) && processesRunning(watchdog) == 0 &&
                   processesRunning(client) == 0;
        },
        60000))
        << processesRunning(watchdog) << " watchdogs, " << processesRunning(client) << " clients\n"
        << helpertest::readFile(watchdogLog).toStdString() << helpertest::readFile(clientLog).toStdString();
    const QString watchdogText = QString::fromUtf8(helpertest::readFile(watchdogLog));
    EXPECT_TRUE(watchdogText.contains(QStringLiteral("start client, skip login 0"))) << watchdogText.toStdString();
    const QString clientText = QString::fromUtf8(helpertest::readFile(clientLog));
    EXPECT_TRUE(clientText.trimmed().endsWith(QStringLiteral("(main) ostrel exited ..."))) << clientText.toStdString();
    EXPECT_FALSE(clientText.contains(QStringLiteral("skip login not confirmed")));
}

}  // namespace

namespace {

// The real watchdog and the client with test windows: a login, a crash, and
// the restart that skips the dialog by the watchdog's one-time token.
TEST_F(Entry, WatchdogRestartAfterACrashSkipsTheLoginByItsToken)
{
    const QString watchdog = appDir.path() + QStringLiteral("/OstrelDaemon");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_WATCHDOG_PROGRAM), watchdog));
    const QString runtime = appDir.path() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = environment(QString(), "crash-once");
    env.remove(QLatin1String(kArgsVariable));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("GTEST_FILTER"), QLatin1String(kChildTest));
    env.insert(QStringLiteral("GTEST_ALSO_RUN_DISABLED_TESTS"), QStringLiteral("1"));
    QProcess daemon;
    daemon.setProcessEnvironment(env);
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    daemon.start(watchdog, QStringList());
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(finished(daemon, 120000)) << daemon.readAll().toStdString();
    EXPECT_EQ(daemon.exitCode(), 0) << daemon.readAll().toStdString();

    EXPECT_TRUE(hasMarker("dialog"));      // the first start logged in by the dialog
    EXPECT_TRUE(hasMarker("main"));        // and crashed
    EXPECT_TRUE(hasMarker("main-again"));  // the restart went straight on
    EXPECT_FALSE(hasMarker("dialog-again"));
    EXPECT_EQ(QDir(file(QStringLiteral("crashdir"))).entryList({QStringLiteral("*.dmp")}).size(), 1);
    const QString watchdogLog = QString::fromUtf8(helpertest::readFile(file(QStringLiteral("log/ostreltraylog"))));
    EXPECT_TRUE(watchdogLog.contains(QStringLiteral("skip login 1"))) << watchdogLog.toStdString();
    const QString clientLog = QString::fromUtf8(helpertest::readFile(file(QStringLiteral("log/ostrellog"))));
    EXPECT_FALSE(clientLog.contains(QStringLiteral("skip login not confirmed"))) << clientLog.toStdString();
}

}  // namespace
