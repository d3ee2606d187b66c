// QorvNetSDK's agent session against the fake agent: what createsession
// carries, the stored id, refusals and unusable replies, readiness, the
// per-launch token on every request and the upgrade, and what never reaches
// the log. Meets the helper and socket threads through Qt's event queue:
// no tsan label.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSignalSpy>

#include <set>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/web/clouddevice.h"

namespace {

using cloudtest::AgentUnderTest;
using fake_agent::ReplyMode;
using fake_agent::RouteScript;

QString randomHex(int bytes) { return QString::fromStdString(cloudtest::randomHex(bytes)); }

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloudtest::startCloud();
        sdk()->setAgentToken({});
        signKey_ = randomHex(16);
        clientId_ = randomHex(16);
        cloudtest::setSettings({{"cloud_client_id", clientId_.toStdString()}, {"cloud_sign_key", signKey_.toStdString()}});
        QorvLoginReq req;
        req.md5Pwd = QString::fromLatin1(md5Hex(md5Hex("secret password")));
        req.countryCode = "86";
        sdk()->setLoginReq(req);
        QorvLoginRsp rsp;
        rsp.userId = "user-42";
        sdk()->setLoginRsp(rsp);
        sdk()->setIotGwUrl("iotgw.example.test:1883");
        sdk()->setGlbsUrl("glbs.example.test:443");
    }
    void TearDown() override {
        sdk()->closeWS();
        if (agent_) cloudtest::waitUntil([&] { return agent_->agent.webSocketCount() == 0; });
        agent_.reset();
        QCoreApplication::processEvents();
    }
    QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }
    fake_agent::FakeAgent& agent(const std::string& token = {}) {
        agent_ = std::make_unique<AgentUnderTest>(token);
        return agent_->agent;
    }
    // A session the fake knows, made through the client.
    QString created() {
        EXPECT_EQ(sdk()->createSession(), 0);
        return sdk()->getSessionID();
    }

    QString signKey_;
    QString clientId_;
    std::unique_ptr<AgentUnderTest> agent_;
};

TEST_F(SessionTest, CreateSessionCarriesExactlyTheSevenTextsAndStoresTheId) {
    auto& a = agent();
    ASSERT_EQ(sdk()->createSession(), 0);
    const auto records = a.requests("createsession");
    ASSERT_EQ(records.size(), 1u);
    const auto& json = records[0].json;
    const auto names = fake_agent::memberNames(json);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"country_code", "user", "pass", "client_id", "client_seckey", "iotgw", "glbs"}));
    EXPECT_TRUE(fake_agent::allMembersAreStrings(json));
    EXPECT_EQ(fake_agent::jsonString(json, "country_code"), "86");
    EXPECT_EQ(fake_agent::jsonString(json, "user"), "user-42");
    EXPECT_EQ(fake_agent::jsonString(json, "pass"), md5Hex(md5Hex("secret password")).toStdString());
    EXPECT_EQ(fake_agent::jsonString(json, "client_id"), clientId_.toStdString());
    EXPECT_EQ(fake_agent::jsonString(json, "client_seckey"), signKey_.toStdString());
    EXPECT_EQ(fake_agent::jsonString(json, "iotgw"), "iotgw.example.test:1883");
    EXPECT_EQ(fake_agent::jsonString(json, "glbs"), "glbs.example.test:443");
    ASSERT_EQ(a.sessions().size(), 1u);
    EXPECT_EQ(sdk()->getSessionID().toStdString(), a.sessions()[0]);
}

TEST_F(SessionTest, FailedCreateKeepsThePreviousId) {
    auto& a = agent();
    const QString before = created();
    ASSERT_FALSE(before.isEmpty());
    struct Row {
        const char* name;
        ReplyMode mode;
        int result;
        int expected;
    };
    const Row rows[] = {
        {"refused", ReplyMode::Envelope, 201, 201},
        {"no result", ReplyMode::NoResult, 0, -98},
        {"result as text", ReplyMode::ResultAsString, 0, -98},
        {"not json", ReplyMode::NonJson, 0, -98},
        {"http 500", ReplyMode::HttpStatus, 0, -99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RouteScript s;
        s.mode = row.mode;
        if (row.mode == ReplyMode::Envelope) s.result = row.result;
        s.body = R"({"session_id":"replacement-id","expired_time":1})";
        a.scriptOnce("createsession", s);
        EXPECT_EQ(sdk()->createSession(), row.expected);
        EXPECT_EQ(sdk()->getSessionID(), before);
    }
    cloudtest::useAgentPort(cloudtest::closedPort());
    cloudtest::CloudLog log;
    EXPECT_EQ(sdk()->createSession(), -99);
    EXPECT_EQ(sdk()->getSessionID(), before);
    EXPECT_EQ(log.count("request post fail", Logger::Error), 1);
}

TEST_F(SessionTest, DestroyedSessionResults) {
    auto& a = agent();
    const QString id = created();
    EXPECT_EQ(sdk()->destroyedSession(), 0);
    EXPECT_FALSE(a.hasSession(id.toStdString()));
    EXPECT_EQ(sdk()->getSessionID(), id);  // the id stays stored
    cloudtest::CloudLog log;
    EXPECT_EQ(sdk()->destroyedSession(), 120);
    EXPECT_EQ(log.count("destroyedSession reply : ", Logger::Error), 1);
    RouteScript noResult;
    noResult.mode = ReplyMode::NoResult;
    a.scriptOnce("destroyedsession", noResult);
    EXPECT_EQ(sdk()->destroyedSession(), -98);
    cloudtest::useAgentPort(cloudtest::closedPort());
    EXPECT_EQ(sdk()->destroyedSession(), -99);
}

TEST_F(SessionTest, ReadyOnlyAfterOpenAndBindAndNotAtOnceAfterClose) {
    auto& a = agent();
    const QString id = created();
    EXPECT_FALSE(sdk()->isReady());
    ASSERT_EQ(sdk()->openWS(), 0);
    EXPECT_FALSE(sdk()->isReady());
    ASSERT_EQ(sdk()->bindSession(), 0);
    EXPECT_TRUE(sdk()->isReady());
    ASSERT_TRUE(a.waitFor([&] { return !a.wsMessages().empty(); }, 5000));
    EXPECT_EQ(a.wsMessages()[0].data, R"({"session_id":")" + id.toStdString() + R"("})");
    sdk()->closeWS();
    EXPECT_FALSE(sdk()->isReady());
    ASSERT_TRUE(cloudtest::waitUntil([&] { return a.webSocketCount() == 0; }));
}

TEST_F(SessionTest, NotReadyWhenOpenOrBindFails) {
    auto& a = agent();
    created();
    // Bind over a socket that was lost after the open.
    QSignalSpy lost(sdk(), &QorvNetSDK::sig_wsDisconnected);
    ASSERT_EQ(sdk()->openWS(), 0);
    EXPECT_EQ(a.dropWebSocket(""), 1);
    ASSERT_TRUE(cloudtest::waitUntil([&] { return lost.count() == 1; }));
    EXPECT_EQ(sdk()->bindSession(), -1);
    EXPECT_FALSE(sdk()->isReady());
    sdk()->closeWS();

    cloudtest::useAgentPort(cloudtest::closedPort());
    EXPECT_EQ(sdk()->openWS(), -1);
    EXPECT_EQ(sdk()->bindSession(), -1);
    EXPECT_FALSE(sdk()->isReady());
}

TEST_F(SessionTest, TokenOnEveryRequestAndTheUpgrade) {
    const QByteArray token = randomHex(32).toLatin1();
    auto& a = agent(token.toStdString());
    sdk()->setAgentToken(token);
    created();
    ASSERT_EQ(sdk()->openWS(), 0);
    ASSERT_EQ(sdk()->bindSession(), 0);
    EXPECT_EQ(sdk()->destroyedSession(), 0);
    for (const auto& r : a.requests()) EXPECT_EQ(r.headers.at("x-pellwin-token"), token.toStdString()) << r.route;
    ASSERT_EQ(a.upgrades().size(), 1u);
    EXPECT_EQ(a.upgrades()[0].headers["x-pellwin-token"], token.toStdString());
    sdk()->closeWS();
    ASSERT_TRUE(cloudtest::waitUntil([&] { return a.webSocketCount() == 0; }));

    // Missing tokens are refused alike (see the WebSocket and helper tests).
    for (const QByteArray& wrong : {randomHex(32).toLatin1()}) {
        a.clearRecords();
        sdk()->setAgentToken(wrong);
        EXPECT_EQ(sdk()->createSession(), -99);
        EXPECT_EQ(sdk()->openWS(), -1);
        ASSERT_EQ(a.requests().size(), 1u);
        EXPECT_EQ(a.requests()[0].status, 401);
        EXPECT_FALSE(a.requests()[0].routeRan);
        ASSERT_EQ(a.upgrades().size(), 1u);
        EXPECT_FALSE(a.upgrades()[0].accepted);
    }
    EXPECT_TRUE(a.sessions().empty());
}

TEST_F(SessionTest, NoSecretReachesTheLog) {
    const QByteArray token = randomHex(32).toLatin1();
    auto& a = agent(token.toStdString());
    sdk()->setAgentToken(token);
    cloudtest::CloudLog log;
    const QString id = created();
    ASSERT_EQ(sdk()->openWS(), 0);
    ASSERT_EQ(sdk()->bindSession(), 0);
    // Failure paths log whole replies; make them quote every secret.
    RouteScript echo;
    echo.result = 201;
    echo.errorMsg = "SessionId: " + id.toStdString() + " " + signKey_.toStdString();
    echo.body = R"({"session_id":")" + id.toStdString() + R"(","pass":")" +
                md5Hex(md5Hex("secret password")).toStdString() + R"("})";
    a.scriptOnce("createsession", echo);
    EXPECT_EQ(sdk()->createSession(), 201);
    EXPECT_EQ(sdk()->destroyedSession(), 0);
    EXPECT_EQ(sdk()->destroyedSession(), 120);  // the agent's text names the id
    ASSERT_TRUE(a.waitFor([&] { return !a.pings().empty(); }, 5000));
    sdk()->closeWS();

    EXPECT_GT(log.lines().lines().size(), 5);
    EXPECT_EQ(log.count(QString("create session %1**** ok").arg(id.left(4))), 1);
    const QString leak =
        log.leaking({id, signKey_, QString::fromLatin1(md5Hex(md5Hex("secret password"))), QString::fromLatin1(token)});
    EXPECT_TRUE(leak.isEmpty()) << leak.toStdString();
}

}  // namespace
