// The pieces of the agent's supervision that need no agent: the token, the
// token timer's intervals and back-off, the 30-day rule, and which left-over
// processes a PID file may get killed (real processes, a real PID file).

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <climits>

#include "ipc/agentlaunch.h"
#include "ostrel/pidfile.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"

extern char **environ;

TEST(AgentLaunch, TheProgramAndItsArguments)
{
    EXPECT_EQ(agentlaunch::programPath(QStringLiteral("/opt/app")), QStringLiteral("/opt/app/pellwin"));
    EXPECT_EQ(agentlaunch::arguments(QStringLiteral("/opt/app")),
              (QStringList{"-c", "/opt/app/config/service.json"}));
}

TEST(AgentLaunch, TokensAreNewRandomHex)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    const QByteArray a = agentlaunch::newToken();
    const QByteArray b = agentlaunch::newToken();
    EXPECT_TRUE(form.match(QString::fromLatin1(a)).hasMatch()) << a.constData();
    EXPECT_NE(a, b);
}

TEST(AgentLaunch, TimerIntervals)
{
    const std::pair<qint64, int> intervals[] = {
        {7140, 7140000}, {1, 1000}, {0, 0}, {-30, 0}, {2147484, INT_MAX}, {qint64(1) << 40, INT_MAX},
        {2147483, 2147483000},
    };
    for (const auto &[seconds, ms] : intervals) {
        EXPECT_EQ(agentlaunch::timerIntervalMs(seconds), ms) << seconds;
    }
    struct Retry {
        int failures;
        qint64 secondsLeft;
        int ms;
    };
    const Retry retries[] = {
        {1, 7200, 10000},  {2, 7200, 20000},  {3, 7200, 40000}, {5, 7200, 160000},
        {6, 7200, 300000}, {40, 7200, 300000}, {3, 15, 15000},  {1, 0, 10000}, {1, -100, 10000},
    };
    for (const Retry &r : retries) {
        EXPECT_EQ(agentlaunch::refreshRetryMs(r.failures, r.secondsLeft), r.ms) << r.failures << " " << r.secondsLeft;
    }
}

TEST(AgentLaunch, ALoginOfThirtyDaysOrAnUnreadableOneIsTooOld)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-28 12:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const std::pair<const char *, bool> cases[] = {
        {"2026-12-28 11:00:00", false}, {"2026-11-29 12:00:00", false}, {"2026-11-28 12:00:00", true},
        {"2025-01-01 00:00:00", true},  {"", true},                     {"yesterday", true},
        {"2026-13-01 00:00:00", true},  {"2027-01-10 00:00:00", false},
    };
    for (const auto &[text, old] : cases) {
        EXPECT_EQ(agentlaunch::loginTooOld(QString::fromLatin1(text), now), old) << text;
    }
}

namespace {

// A process that runs a given program file until it is killed.
struct Running {
    explicit Running(const QString &program)
    {
        const QByteArray path = program.toLocal8Bit();
        char seconds[] = "600";
        char *argv[] = {const_cast<char *>(path.constData()), seconds, nullptr};
        EXPECT_EQ(::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ), 0);
        // Exec has happened once /proc shows the program.
        ostrel::testsupport::waitUntil([&] {
            return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == QFileInfo(program).canonicalFilePath();
        });
    }
    ~Running()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    bool alive() const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
    pid_t pid = 0;
};

class LeftOverAgents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        for (QTemporaryDir *app : {&app, &otherApp}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), agentlaunch::programPath(app->path())));
        }
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved); }

    void pidFile(const QByteArray &content)
    {
        QFile file(agentlaunch::pidFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    bool pidFileExists() const { return QFile::exists(agentlaunch::pidFilePath()); }

    QByteArray saved;
    QTemporaryDir runtime;
    QTemporaryDir app;
    QTemporaryDir otherApp;
};

}  // namespace

TEST_F(LeftOverAgents, TheFilePathIsInThePrivateRuntimeFolder)
{
    EXPECT_EQ(agentlaunch::pidFilePath(), runtime.path() + QStringLiteral("/ostrel/pellwin.pid"));
    ASSERT_TRUE(agentlaunch::writePidFile(4242));
    EXPECT_EQ(ostrel::proc::readPidFile(agentlaunch::pidFilePath().toStdString()), 4242);
    EXPECT_EQ(QFile(agentlaunch::pidFilePath()).permissions() & 0x0077, QFileDevice::Permissions());
    agentlaunch::removePidFile();
    EXPECT_FALSE(pidFileExists());
}

TEST_F(LeftOverAgents, OnlyThisFoldersAgentIsKilled)
{
    Running ours(agentlaunch::programPath(app.path()));
    Running otherFolders(agentlaunch::programPath(otherApp.path()));
    Running plainSleep(QStringLiteral("/bin/sleep"));

    pidFile(QByteArray::number(otherFolders.pid));
    agentlaunch::endLeftOver(app.path());
    EXPECT_TRUE(otherFolders.alive()) << "an agent of another folder is left running";
    EXPECT_FALSE(pidFileExists()) << "and the file is dropped";

    pidFile(QByteArray::number(plainSleep.pid) + "\n");
    agentlaunch::endLeftOver(app.path());
    EXPECT_TRUE(plainSleep.alive()) << "another program is left running";

    pidFile(QByteArray::number(ours.pid) + "\n");
    agentlaunch::endLeftOver(app.path());
    EXPECT_FALSE(ours.alive()) << "this folder's agent is ended";
    EXPECT_FALSE(pidFileExists());
}

TEST_F(LeftOverAgents, StaleAndGarbageFilesAreDropped)
{
    pid_t gone = 0;
    {
        Running briefly(QStringLiteral("/bin/sleep"));
        gone = briefly.pid;
    }
    for (const QByteArray &content : {QByteArray::number(gone), QByteArray("garbage"), QByteArray("-5"),
                                      QByteArray(5000, '9'), QByteArray("1"), QByteArray()}) {
        pidFile(content);
        agentlaunch::endLeftOver(app.path(), 1000);
        EXPECT_FALSE(pidFileExists()) << content.left(20).constData();
    }
    agentlaunch::endLeftOver(app.path());  // no file at all
    EXPECT_FALSE(pidFileExists());
}
