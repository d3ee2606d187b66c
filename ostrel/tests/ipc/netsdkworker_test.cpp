// The protocol-stack worker's platform start of a supervised agent — the
// fake agent program copied in as <app>/pellwin — with its command line,
// its per-launch token, its PID file, a listener that is not the agent, an
// agent killed from outside, a dropped WebSocket and a missing program; the
// token timer and the stop against the fake cloud and a login database;
// and the agent program of this build when there is one.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_cloud/qorv/qorvaccountrecords.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/web/agentendpoint.h"
#include "db/ostreldb.h"
#include "fake_cloud.h"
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
        connect(AppEvent::Instance(), &AppEvent::sig_loginTimeout, this, [this] { ++loginTimeout; },
                Qt::QueuedConnection);
    }
    int agent = 0;
    int loginTimeout = 0;
};

// The token timer's intervals as the worker armed them (-1: stopped).
struct TimerLog {
    std::function<void(int)> observer()
    {
        return [this](int ms) {
            std::lock_guard<std::mutex> lock(mutex);
            intervals.push_back(ms);
        };
    }
    std::vector<int> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return intervals;
    }
    size_t size() { return all().size(); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        intervals.clear();
    }
    int at(size_t i) { return all().at(i); }

    std::mutex mutex;
    std::vector<int> intervals;
};

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// True once the process is gone (or only its exit status is left).
bool processGone(pid_t pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.contains(") Z ") || stat.contains(") X ");
}

// The cloud layer's thread, started once for the program.
class CloudThread : public ::testing::Environment
{
public:
    void SetUp() override { NetSDKWorker::initQorvNetSDK(); }
    void TearDown() override { NetSDKWorker::releaseQorvNetSDK(); }
};
[[maybe_unused]] auto *const cloudThread = ::testing::AddGlobalTestEnvironment(new CloudThread);

// A release and a new start, twice: each start's call on the cloud thread
// returns. Before the mend the second start waited for ever on a thread
// that had ended.
TEST(CloudThreadLife, StartsAgainAfterItsRelease)
{
    auto done = std::make_shared<std::atomic<int>>(0);
    std::thread cycles([done] {
        for (int i = 0; i < 2; ++i) {
            NetSDKWorker::releaseQorvNetSDK();
            NetSDKWorker::initQorvNetSDK();  // as the environment left it
            ++*done;
        }
    });
    const bool finished = waitUntilPumping([&] { return done->load() == 2; }, std::chrono::seconds(30));
    EXPECT_TRUE(finished) << done->load() << " of 2 starts returned";
    // A start that hangs holds its thread for good: it is left to the
    // process's end, the failure above says why.
    if (finished) {
        cycles.join();
    } else {
        cycles.detach();
    }
}

class AgentSupervision : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        port = freePort();
        settings = std::make_unique<SettingsFile>("agent_port = " + QByteArray::number(port) + "\n" + moreSettings);
        ASSERT_TRUE(QDir(app.path()).mkpath(QStringLiteral("config")));
        QFile config(configPath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(R"({"listen": [{"uri": "http://127.0.0.1:)" + QByteArray::number(port) + R"("}]})");
        config.close();
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_AGENT_PROGRAM), agentlaunch::programPath(app.path())));
        AppData::LoginMethod = 1;
        AppData::ExitCode = 774;  // keeps the cloud login: no cloud in these tests
        worker.setAppDir(app.path());
        worker.setTimerObserver(timer.observer());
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
        const QString digest = QorvNetSDK::Instance()->getLoginReq().md5Pwd;
        for (const CapturedLine &line : log.capture().lines()) {
            EXPECT_FALSE(line.message.contains(digest)) << line.message.toStdString();
        }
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

    QByteArray moreSettings;  // set by a derived fixture before SetUp
    QByteArray savedRuntime;
    QTemporaryDir runtime;
    QTemporaryDir app;
    quint16 port = 0;
    std::unique_ptr<SettingsFile> settings;
    ScopedLogCapture log{{QStringLiteral("main"), QStringLiteral("cordan")}};
    TimerLog timer;
    NetSDKWorker worker;
};

const char *const kMobile = "13800138000";
const char *const kPassword = "correct horse";

// A platform login made at the fake cloud, its account in a login database
// of its own, as the login window leaves both.
class PlatformLogin : public AgentSupervision
{
protected:
    void SetUp() override
    {
        fake_cloud::FakeCloud::Config config;
        config.clientId = "client-under-test";
        config.signKey = "sign-key-under-test";
        cloud = std::make_unique<fake_cloud::FakeCloud>(config);
        ASSERT_TRUE(cloud->start());
        cloud->addAccount(kMobile, kPassword, "user-1");
        moreSettings = "cloud_default_url = " + QByteArray::fromStdString(cloud->baseUrl()) +
                       "\ncloud_port = " + QByteArray::number(cloud->port()) +
                       "\ncloud_ca_file = " + QByteArray::fromStdString(cloud->caFile()) +
                       "\ncloud_client_id = " + QByteArray::fromStdString(config.clientId) +
                       "\ncloud_sign_key = " + QByteArray::fromStdString(config.signKey) + "\n";
        AgentSupervision::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        QorvNetSDK::Instance()->setHttpUrl(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(db.open());
        PlatformUser user;
        user.UserName = QString::fromLatin1(kMobile);
        user.Password = QString::fromLatin1(kPassword);
        user.LastLoginTime = timeText(QDateTime::currentDateTime());
        db.addPlatformUser(user);
        AppData::setPlatformUser(user);
        signIn();
        worker.setLoginDb(&db);
    }

    // Signs in at the cloud and keeps the login as the login window does.
    void signIn()
    {
        QorvNetSDK *sdk = QorvNetSDK::Instance();
        ASSERT_EQ(sdk->login(QString::fromLatin1(kMobile), QString(), QString::fromLatin1(kPassword), 86,
                             QStringLiteral("en")),
                  0);
        signedInAt = QDateTime::currentDateTime();
        sdk->setIotGwUrl(QStringLiteral("https://iotgw.example.invalid"));
        sdk->setGlbsUrl(QStringLiteral("https://glbs.example.invalid"));
        PlatformUser user = AppData::platformUser();
        user.LoginReq = sdk->getLoginReq();
        user.LoginRsp = sdk->getLoginRsp();
        AppData::setPlatformUser(user);
        db.modifyPlatformUser(user);
        cloud->clearRecords();
    }

    void TearDown() override
    {
        AgentSupervision::TearDown();
        AppData::setPlatformUser(PlatformUser());
    }

    // The stored login reply with its expiry moved to `expiresAt`.
    static void expireAt(qint64 expiresAt)
    {
        QorvLoginRsp reply = QorvNetSDK::Instance()->getLoginRsp();
        reply.expiresAt = int32_t(expiresAt);
        QorvNetSDK::Instance()->setLoginRsp(reply);
    }

    PlatformUser storedAccount()
    {
        for (const PlatformUser &user : db.queryPlatformUsers()) {
            if (user.UserName == QLatin1String(kMobile)) {
                return user;
            }
        }
        ADD_FAILURE() << "no stored account";
        return {};
    }

    size_t refreshes() { return cloud->requests("refreshtoken").size(); }

    std::unique_ptr<fake_cloud::FakeCloud> cloud;
    QDateTime signedInAt;  // just after the last sign-in
    QTemporaryDir dbDir;
    OstrelDb db{dbDir.path()};
};

constexpr int kLifetimeLessAMinuteMs = (7200 - 60) * 1000;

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


TEST_F(PlatformLogin, TheFirstIntervalIsTheTokenLifetimeLessAMinuteWithinTheClamp)
{
    struct Row {
        const char *name;
        qint64 expiresAt;  // 0: as the cloud issued it ("expires_in" 7200)
        int lowestMs;
        int highestMs;
    };
    const Row rows[] = {
        {"issued by the cloud", 0, kLifetimeLessAMinuteMs - 1000, kLifetimeLessAMinuteMs + 1000},
        {"beyond the clamp", INT32_MAX, INT_MAX, INT_MAX},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.expiresAt != 0) {
            expireAt(row.expiresAt);
        }
        // The timer reckons from the moment of the sign-in, however long the
        // agent takes to start.
        const QDateTime at = signedInAt;
        worker.setClock([at] { return at; });
        const size_t before = timer.size();
        worker.start();
        ASSERT_TRUE(waitUntilPumping([&] { return timer.size() > before; }, std::chrono::seconds(30)))
            << log.capture().messages().join(QStringLiteral("\n")).toStdString();
        EXPECT_GE(timer.at(before), row.lowestMs);
        EXPECT_LE(timer.at(before), row.highestMs);
        worker.stop();
        EXPECT_EQ(refreshes(), 0u);
    }
}

TEST_F(PlatformLogin, AnExpiredTokenIsRefreshedAtOnceAndTheNewExpirySaved)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    expireAt(now);
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return timer.size() >= 2; }, std::chrono::seconds(30)))
        << log.capture().messages().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(timer.at(0), 0) << "an expired token times out at once";
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_GE(timer.at(1), kLifetimeLessAMinuteMs - 1000);
    EXPECT_LE(timer.at(1), kLifetimeLessAMinuteMs + 1000);

    const QorvLoginRsp issued = QorvNetSDK::Instance()->getLoginRsp();
    EXPECT_GE(issued.expiresAt, now + 7200);
    const PlatformUser held = AppData::platformUser();
    EXPECT_EQ(held.LoginRsp.expiresAt, issued.expiresAt);
    EXPECT_EQ(held.LoginRsp.accessToken, issued.accessToken);
    const PlatformUser stored = storedAccount();
    EXPECT_NEAR(stored.LoginRsp.expiresAt, issued.expiresAt, 2) << "the row keeps the seconds left";
    EXPECT_EQ(stored.LoginRsp.accessToken, issued.accessToken);
    EXPECT_TRUE(stored.LoginReq.loggedIn);
}

TEST_F(PlatformLogin, ARefusedRefreshIsTriedAgainAfterTheBackOff)
{
    expireAt(QDateTime::currentSecsSinceEpoch());
    fake_http::RouteScript refused;
    refused.result = 202;
    cloud->scriptOnce("refreshtoken", refused);
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return timer.size() >= 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(timer.at(0), 0);
    EXPECT_EQ(timer.at(1), 10000) << "the first back-off, not the token's interval";
    // The timer itself makes the second try, which the cloud takes.
    ASSERT_TRUE(waitUntilPumping([&] { return timer.size() >= 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(refreshes(), 2u);
    EXPECT_GE(timer.at(2), kLifetimeLessAMinuteMs - 1000);
    EXPECT_EQ(AppData::platformUser().LoginRsp.accessToken, QorvNetSDK::Instance()->getLoginRsp().accessToken);
}

TEST_F(PlatformLogin, ALoginThirtyDaysOldEndsInTheLoginTimeoutWithoutARefresh)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString rows[] = {timeText(now), QStringLiteral("not a time")};
    for (const QString &lastLogin : rows) {
        SCOPED_TRACE(lastLogin.toStdString());
        PlatformUser user = AppData::platformUser();
        user.LastLoginTime = lastLogin;
        AppData::setPlatformUser(user);
        // Thirty days on, the token has long expired: the timer fires at once.
        worker.setClock([now] { return now.addDays(30); });
        Notices notices;
        timer.clear();
        worker.start();
        ASSERT_TRUE(waitUntilPumping([&] { return notices.loginTimeout >= 1 && timer.size() >= 2; }, std::chrono::seconds(30)))
            << log.capture().messages().join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(timer.all(), (std::vector<int>{0, -1})) << "armed at once, then stopped";
        worker.stop();
        QCoreApplication::processEvents();
        EXPECT_EQ(notices.loginTimeout, 1);
        EXPECT_EQ(refreshes(), 0u);
    }
}

TEST_F(PlatformLogin, StopLogsOutOnlyForTheExitCodesThatEndTheLogin)
{
    struct Row {
        int exitCode;
        bool logsOut;
    };
    const Row rows[] = {{0, true}, {773, true}, {774, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.exitCode);
        signIn();
        ASSERT_TRUE(storedAccount().LoginReq.loggedIn);
        const int destroyedBefore = log.capture().count(QStringLiteral("destroy session"));

        worker.start();
        ASSERT_TRUE(waitUntilPumping([&] { return sessionUp(); }, std::chrono::seconds(30)));
        const pid_t pid = pidOnFile();
        ASSERT_GT(pid, 0);
        AppData::ExitCode = row.exitCode;
        worker.stop();

        EXPECT_EQ(cloud->requests("logout").size(), row.logsOut ? 1u : 0u);
        EXPECT_EQ(storedAccount().LoginReq.loggedIn, !row.logsOut);
        EXPECT_EQ(AppData::platformUser().LoginReq.loggedIn, !row.logsOut);
        EXPECT_EQ(log.capture().count(QStringLiteral("destroy session")), destroyedBefore + 1)
            << "the agent took the session's end";
        EXPECT_TRUE(processGone(pid));
        EXPECT_FALSE(QFile::exists(agentlaunch::pidFilePath()));
        EXPECT_EQ(log.capture().count(QStringLiteral("logout err")), 0);
        QFile::remove(configPath() + ".records");
    }
}

namespace {

// The HTTP status of a POST to the agent's `command` on `port`, with the
// token header when `token` is not empty; 0 when nothing answers.
[[maybe_unused]] int agentStatus(quint16 port, const QString &command, const QByteArray &token)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{2, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int status = 0;
    if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        QByteArray request = "POST " + QUrl(AgentEndpoint::commandUrl(command)).path().toLatin1() +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: 2\r\nConnection: close\r\n";
        if (!token.isEmpty()) {
            request += "X-Pellwin-Token: " + token + "\r\n";
        }
        request += "\r\n{}";
        if (::send(s, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char head[64] = {};
            if (::recv(s, head, sizeof head - 1, 0) > 12 && std::strncmp(head, "HTTP/1.", 7) == 0) {
                status = std::atoi(head + 9);
            }
        }
    }
    ::close(s);
    return status;
}

}  // namespace

TEST_F(AgentSupervision, TheAgentProgramOfThisBuildTakesOnlyItsToken)
{
#ifndef PELLWIN_PROGRAM
    GTEST_SKIP() << "this build has no pellwin program";
#else
    const QString program = agentlaunch::programPath(app.path());
    ASSERT_TRUE(QFile::remove(program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELLWIN_PROGRAM), program));
    // The real agent's whole configuration: its own listener on the test's
    // port, every other listener on a port of its own, nothing reached.
    QFile config(configPath());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray data = runtime.path().toLocal8Bit();
    auto other = [] { return QByteArray::number(freePort()); };
    config.write(R"({"listen": [{"uri": "http://127.0.0.1:)" + QByteArray::number(port) +
                 R"("}], "log": {"level": -1}, "private_config": {"http": {"runmode": "prod"}, "rtmp_port": )" +
                 other() + R"(, "flvhttp_port": )" + other() + R"(, "flvhttps_port": )" + other() +
                 R"(, "mjpeghttps_port": )" + other() + R"(, "upnp_igd_url": "http://127.0.0.1:)" + other() +
                 R"(/igd.xml", "discovery_ap_addrs": [], "api_addr": "https://127.0.0.1:)" + other() +
                 R"(", "record_dir": ")" + data + R"(/record", "cloud_down_path": ")" + data +
                 R"(/down", "cloud_config": {"cache_dir": ")" + data + R"(/cache"}}})");
    config.close();
    worker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return pidOnFile() > 0; }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntilPumping([&] { return agentStatus(port, QStringLiteral("destroyedsession"), {}) != 0; },
                                 std::chrono::seconds(30)))
        << "pellwin answers nothing on port " << port;
    const pid_t pid = pidOnFile();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)),
              program.toLocal8Bit() + '\0' + "-c" + '\0' + configPath().toLocal8Bit() + '\0');
    const QByteArray token = worker.currentToken();
    ASSERT_EQ(token.size(), 64);
    EXPECT_TRUE(environOf(pid).split('\0').contains("PELLWIN_API_TOKEN=" + token));
    EXPECT_EQ(agentStatus(port, QStringLiteral("destroyedsession"), {}), 401);
    const int withToken = agentStatus(port, QStringLiteral("destroyedsession"), token);
    EXPECT_NE(withToken, 401);
    EXPECT_NE(withToken, 0);
#endif
}
