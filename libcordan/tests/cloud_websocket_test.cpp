// QorvWebSocket against the fake agent: open with Origin and token, a
// refused or unreachable agent, bind and the 2000 ms heartbeat, frames
// handed on unread, and which losses count as one. The socket's thread
// meets the test's through Qt's event queue: no tsan label.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSignalSpy>

#include <vector>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvwebsocket.h"
#include "core_cloud/web/agentendpoint.h"

namespace {

using cloudtest::AgentUnderTest;

class QorvWebSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloudtest::startCloud();
        QorvNetSDK::Instance();  // relays disconnected to this thread
        QorvWebSocket::Instance()->setAgentToken({});
        received_.clear();
        receiver_ = std::make_unique<QObject>();
        QObject::connect(QorvWebSocket::Instance(), &QorvWebSocket::binaryMessageReceived, receiver_.get(),
                         [this](const QByteArray& m) { received_.push_back(m); });
    }
    void TearDown() override {
        // Closed on request before the fake goes, so its end is no loss
        // that a later test would see.
        close();
        if (agent_) cloudtest::waitUntil([&] { return agent_->agent.webSocketCount() == 0; });
        agent_.reset();
        QCoreApplication::processEvents();
        receiver_.reset();
    }

    fake_agent::FakeAgent& agent(const std::string& token = {}) {
        agent_ = std::make_unique<AgentUnderTest>(token);
        return agent_->agent;
    }

    int open(int timeout = 5000) {
        int rc = -2;
        QMetaObject::invokeMethod(QorvWebSocket::Instance(), "openWS", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(int, rc), Q_ARG(QString, AgentEndpoint::webSocketUrl()),
                                  Q_ARG(int, timeout));
        return rc;
    }
    int bind(const QString& id) {
        int rc = -2;
        QMetaObject::invokeMethod(QorvWebSocket::Instance(), "bindSession", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(int, rc), Q_ARG(QString, id));
        return rc;
    }
    void close() { QMetaObject::invokeMethod(QorvWebSocket::Instance(), "closeWS", Qt::BlockingQueuedConnection); }

    std::vector<QByteArray> received_;
    std::unique_ptr<QObject> receiver_;
    std::unique_ptr<AgentUnderTest> agent_;
};

TEST_F(QorvWebSocketTest, UnreachableAgentFailsAfterTheTimeoutWithoutALoss) {
    cloudtest::useAgentPort(cloudtest::closedPort());
    QSignalSpy lost(QorvNetSDK::Instance(), &QorvNetSDK::sig_wsDisconnected);
    cloudtest::CloudLog log;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(open(600), -1);
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_EQ(log.count("(qorvwbsk) ws open fail: ", Logger::Error), 1);

    // A good open and close afterwards; nothing of the failed one counts as a loss.
    auto& a = agent();
    ASSERT_EQ(open(), 0);
    close();
    ASSERT_TRUE(cloudtest::waitUntil([&] { return a.webSocketCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 0);
}

TEST_F(QorvWebSocketTest, UpgradeCarriesOriginAndTokenAndBindSendsTheId) {
    auto& a = agent("ws-token");
    QorvWebSocket::Instance()->setAgentToken("ws-token");
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(a.upgrades().size(), 1u);
    auto up = a.upgrades()[0];
    EXPECT_TRUE(up.accepted);
    EXPECT_EQ(up.headers["origin"], "http://origin");
    EXPECT_EQ(up.headers["x-pellwin-token"], "ws-token");
    const std::string sid = a.openSession("u1");
    ASSERT_EQ(bind(QString::fromStdString(sid)), 0);
    ASSERT_TRUE(a.waitFor([&] { return a.wsMessages().size() == 1; }, 5000));
    const auto bindMsg = a.wsMessages()[0];
    EXPECT_TRUE(bindMsg.binary);
    EXPECT_EQ(bindMsg.data, R"({"session_id":")" + sid + R"("})");
}

TEST_F(QorvWebSocketTest, WrongOrMissingTokenIsRefusedBeforeTheUpgrade) {
    auto& a = agent("ws-token");
    for (const QByteArray& token : {QByteArray(), QByteArray("other-token")}) {
        SCOPED_TRACE(token.toStdString());
        QorvWebSocket::Instance()->setAgentToken(token);
        EXPECT_EQ(open(1000), -1);
        ASSERT_FALSE(a.upgrades().empty());
        EXPECT_FALSE(a.upgrades().back().accepted);
        EXPECT_EQ(a.upgrades().back().status, 401);
    }
    EXPECT_EQ(a.webSocketCount(), 0);
}

TEST_F(QorvWebSocketTest, HeartbeatEveryTwoSecondsWithTheBoundId) {
    auto& a = agent();
    const std::string sid = a.openSession("u1");
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(bind(QString::fromStdString(sid)), 0);
    const auto bound = fake_agent::Clock::now();
    ASSERT_TRUE(a.waitFor([&] { return a.pings().size() >= 4; }, 15000));
    auto pings = a.pings();
    // A ping may go out between open and bind, with an empty id.
    std::vector<fake_agent::PingRecord> after;
    for (const auto& p : pings)
        if (p.at > bound) after.push_back(p);
    ASSERT_GE(after.size(), 3u);
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].sessionId, sid);
        if (i == 0) continue;
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(after[i].at - after[i - 1].at).count();
        EXPECT_NEAR(gap, 2000, 200);
    }
}

TEST_F(QorvWebSocketTest, BinaryFramesArriveByteForByteTextFramesNot) {
    auto& a = agent();
    ASSERT_EQ(open(), 0);
    const std::vector<std::string> frames = {std::string("\x00\x01\xff not json", 13), "{\"method\":\"X\"}",
                                             std::string(300000, 'z')};
    a.pushText("", "text frame");
    for (const auto& f : frames) a.pushBinary("", f);
    a.pushText("", "another text frame");
    a.pushBinary("", "last");
    ASSERT_TRUE(cloudtest::waitUntil([&] { return !received_.empty() && received_.back() == "last"; }));
    ASSERT_EQ(received_.size(), frames.size() + 1);
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(received_[i], cloudtest::toQt(frames[i])) << i;
}

TEST_F(QorvWebSocketTest, CloseOnRequestIsNoLossADroppedSocketIsOne) {
    auto& a = agent();
    QSignalSpy lost(QorvNetSDK::Instance(), &QorvNetSDK::sig_wsDisconnected);
    ASSERT_EQ(open(), 0);
    cloudtest::CloudLog log;
    close();
    ASSERT_TRUE(cloudtest::waitUntil([&] { return a.webSocketCount() == 0; }));
    ASSERT_TRUE(cloudtest::waitUntil([&] { return log.count("ws is disconnected") == 1; }));
    EXPECT_EQ(log.count("close ws ...", Logger::Info), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 0);

    ASSERT_EQ(open(), 0);
    EXPECT_EQ(a.dropWebSocket(""), 1);
    ASSERT_TRUE(cloudtest::waitUntil([&] { return lost.count() >= 1; }));
    // A later open and close brings no second loss.
    ASSERT_EQ(open(), 0);
    close();
    ASSERT_TRUE(cloudtest::waitUntil([&] { return a.webSocketCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 1);
}

TEST_F(QorvWebSocketTest, CloseWhileNothingIsOpenOnlyLogs) {
    cloudtest::CloudLog log;
    QSignalSpy lost(QorvNetSDK::Instance(), &QorvNetSDK::sig_wsDisconnected);
    close();
    EXPECT_EQ(log.count("close ws ...", Logger::Info), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 0);
}

}  // namespace
