// The protocol-stack worker: the local start through its LAN seam, and the
// platform start of a supervised agent — the fake agent program copied in
// as <app>/pellwin — with its command line, its per-launch token, its PID
// file, a listener that is not the agent, an agent killed from outside, a
// dropped WebSocket and a missing program.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_cloud/qorv/qorvaccountrecords.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "ipc/agentlaunch.h"
#include "ipc/netsdkworker.h"
#include "ostrel/pidfile.h"
#include "support/settingsfile.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"
#include "testsupport/wait_qt.h"

using ostrel::testsupport::waitUntilPumping;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A free loopback port (bound and released).
quint16 freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// Counts AppEvent notices on the test's thread.
struct Notices : QObject {
    Notices()
    {
        connect(AppEvent::Instance(), &AppEvent::sig_qorvUseragentException, this, [this] { ++agent; },
                Qt::QueuedConnection);
        connect(AppEvent::Instance(), &AppEvent::sig_npcapStartupException, this, [this] { ++capture; },
                Qt::QueuedConnection);
    }
    int agent = 0;
    int capture = 0;
};

class AgentSupervision : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { NetSDKWorker::initQorvNetSDK(); }
    static void TearDownTestSuite() { NetSDKWorker::releaseQorvNetSDK(); }

    void SetUp() override
    {
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        port = freePort();
        settings = std::make_unique<SettingsFile>("agent_port = " + QByteArray::number(port) + "\n");
        ASSERT_TRUE(QDir(app.path()).mkpath(QStringLiteral("config")));
        QFile config(configPath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(R"({"listen": [{"uri": "http://127.0.0.1:)" + QByteArray::number(port) + R"("}]})");
        config.close();
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_AGENT_PROGRAM), agentlaunch::programPath(app.path())));
        AppData::LoginMethod = 1;
        AppData::ExitCode = 774;  // keeps the cloud login: no cloud in these tests
        worker.setAppDir(app.path());
        connect();
        // A platform login as the login window leaves it.
        QorvLoginReq request;
        request.md5Pwd = QStringLiteral("0123456789abcdef0123456789abcdef");
        request.countryCode = QStringLiteral("86");
        request.loggedIn = true;
        QorvNetSDK::Instance()->setLoginReq(request);
        QorvLoginRsp reply;
        reply.userId = QStringLiteral("user-1");
        reply.expiresAt = int32_t(QDateTime::currentSecsSinceEpoch() + 7200);
        QorvNetSDK::Instance()->setLoginRsp(reply);
        QorvNetSDK::Instance()->setIotGwUrl(QStringLiteral("https://iotgw.example.invalid"));
        QorvNetSDK::Instance()->setGlbsUrl(QStringLiteral("https://glbs.example.invalid"));
    }

    void TearDown() override
    {
        worker.stop();
        QObject::disconnect(QorvNetSDK::Instance(), nullptr, &worker, nullptr);
        AppData::LoginMethod = 0;
        AppData::ExitCode = 0;
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // As NetSDKWorker::Instance() does for its one worker.
    void connect()
    {
        QObject::connect(QorvNetSDK::Instance(), &QorvNetSDK::sig_wsDisconnected, &worker,
                         &NetSDKWorker::onWsDisconnected, Qt::UniqueConnection);
    }

    QString configPath() const { return app.path() + QStringLiteral("/config/service.json"); }
    QList<QByteArray> records() const { return readFile(configPath() + ".records").split('\n'); }
    bool sessionUp() const { return records().contains("upgrade 101 ok"); }
    pid_t pidOnFile() const
    {
        return ostrel::proc::readPidFile(agentlaunch::pidFilePath().toStdString()).value_or(0);
    }
    void control(const QByteArray &command) const
    {
        QFile file(configPath() + ".control");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(command);
    }
    static QByteArray environOf(pid_t pid) { return readFile(QStringLiteral("/proc/%1/environ").arg(pid)); }

    QByteArray savedRuntime;
    QTemporaryDir runtime;
    QTemporaryDir app;
    quint16 port = 0;
    std::unique_ptr<SettingsFile> settings;
    ScopedLogCapture log{{QStringLiteral("main")}};
    NetSDKWorker worker;
};

}  // namespace

TEST_F(AgentSupervision, TheAgentGetsItsTokenInTheEnvironmentOnly)
{
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return sessionUp(); }, std::chrono::seconds(30)))
        << records().join('|').constData() << log.capture().messages().join(QStringLiteral("\n")).toStdString();
    const pid_t pid = pidOnFile();
    ASSERT_GT(pid, 0);
    const QByteArray cmdline = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    EXPECT_EQ(cmdline, agentlaunch::programPath(app.path()).toLocal8Bit() + '\0' + "-c" + '\0' +
                           configPath().toLocal8Bit() + '\0');
    const QByteArray token = worker.currentToken();
    ASSERT_EQ(token.size(), 64);
    EXPECT_FALSE(cmdline.contains(token));
    EXPECT_TRUE(environOf(pid).split('\0').contains("PELLWIN_API_TOKEN=" + token));
    for (const QByteArray &line : records()) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.endsWith(" ok")) << line.constData();
        }
    }
    EXPECT_TRUE(records().contains("request createsession ok"));

    worker.stop();
    EXPECT_NE(::kill(pid, 0) == 0 && readFile(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") S"), true)
        << "the agent is gone";
    EXPECT_FALSE(QFile::exists(agentlaunch::pidFilePath()));

    // A second start: a second agent with a token of its own.
    QFile::remove(configPath() + ".records");
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return sessionUp(); }, std::chrono::seconds(30)));
    EXPECT_NE(worker.currentToken(), token);
    EXPECT_NE(pidOnFile(), pid);
    for (const CapturedLine &line : log.capture().lines()) {
        EXPECT_FALSE(line.message.contains(QString::fromLatin1(token))) << line.message.toStdString();
        EXPECT_FALSE(line.message.contains(QString::fromLatin1(worker.currentToken())));
    }
}

TEST_F(AgentSupervision, AnAgentKilledFromOutsideIsReportedOnce)
{
    Notices notices;
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return sessionUp(); }, std::chrono::seconds(30)));
    ASSERT_EQ(::kill(pidOnFile(), SIGKILL), 0);
    ASSERT_TRUE(waitUntilPumping([&] { return notices.agent >= 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(waitUntilPumping([&] { return log.capture().count(QStringLiteral("(ntsdkwk) pellwin exit... CrashExit")) == 1; }));
    worker.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.agent, 1);
}

TEST_F(AgentSupervision, ADroppedWebSocketRestartsTheAgentWithoutANotice)
{
    Notices notices;
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return sessionUp(); }, std::chrono::seconds(30)));
    const pid_t first = pidOnFile();
    const QByteArray firstToken = environOf(first);
    control("drop-ws");
    ASSERT_TRUE(waitUntilPumping([&] { return pidOnFile() != 0 && pidOnFile() != first; }, std::chrono::seconds(30)));
    const pid_t second = pidOnFile();
    QFile::remove(configPath() + ".control");
    ASSERT_TRUE(waitUntilPumping([&] { return readFile(configPath() + ".records").count("upgrade 101 ok") >= 2; },
                                 std::chrono::seconds(30)));
    EXPECT_NE(environOf(second), firstToken) << "a new token for the new agent";
    EXPECT_EQ(log.capture().count(QStringLiteral("(ntsdkwk) ws disconnected --> restart pellwin ...")), 1);
    worker.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.agent, 0);
}

TEST_F(AgentSupervision, AMissingProgramGivesTwoNotices)
{
    Notices notices;
    QFile::remove(agentlaunch::programPath(app.path()));
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return notices.agent >= 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(log.capture().count(QStringLiteral("(ntsdkwk) start pellwin fail")), 1);
    EXPECT_EQ(log.capture().count(QStringLiteral("(ntsdkwk) open net srv fail")), 1);
    worker.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.agent, 2);
}

TEST_F(AgentSupervision, ASquatterOnThePortGetsNothing)
{
    const int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int on = 1;
    ::setsockopt(squatter, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(squatter, 8), 0);
    Notices notices;
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return notices.agent >= 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(log.capture().count(QStringLiteral("(ntsdkwk) open net srv fail")), 1);
    EXPECT_LT(::accept(squatter, nullptr, nullptr), 0) << "no request reached the squatter";
    ::close(squatter);
}

TEST(LocalStart, TheLanStacksGetTheirArgumentsAndTheCaptureNotice)
{
    AppData::LoginMethod = 0;
    for (const bool broadcast : {true, false}) {
        SystemConfig config = AppData::systemConfig();
        config.basic.EnableBCSearch = broadcast;
        config.time.ReconnectInterval = 17;
        AppData::setSystemConfig(config);
        Notices notices;
        std::mutex mutex;
        std::vector<int> args;
        std::atomic<int> releases{0};
        NetSDKWorker worker;
        NetSDKWorker::LanSeam seam;
        seam.checkNpcap = [] { return false; };
        seam.init = [&](int name, int a, int b, int c, int d, int e, unsigned f, unsigned g, int mask) {
            std::lock_guard<std::mutex> lock(mutex);
            args = {name, a, b, c, d, e, int(f), int(g), mask};
            return 0;
        };
        seam.release = [&] { ++releases; };
        worker.setLanSeam(seam);
        worker.start();
        ASSERT_TRUE(waitUntilPumping([&] { return notices.capture == 1; }, std::chrono::seconds(30)));
        worker.stop();
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(args, (std::vector<int>{0, 128, 1, 17, 10000, 0, 3, 3, broadcast ? 5 : 4}));
        EXPECT_EQ(releases.load(), 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(notices.capture, 1);
    }
}
