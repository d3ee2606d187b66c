// HttpHelper against the fake agent on 127.0.0.1: results and bodies,
// transport failures, the wait that belongs to each request alone, the
// asynchronous form and where the agent token goes. Requests meet in Qt's
// network layer on the helper's thread: no tsan label.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <atomic>
#include <thread>
#include <vector>

#include "cloud/cloudtest.h"
#include "core_cloud/web/agentendpoint.h"
#include "core_cloud/web/httphelper.h"

namespace {

using cloudtest::AgentUnderTest;
using fake_agent::ReplyMode;
using fake_agent::RouteScript;

// Only the user differs between two bodies, which lets a test find the request a given caller
// sent. QJsonObject keeps its keys sorted, so the same user gives the same bytes each time and the
// body can be compared as raw text.
QByteArray sessionBody(const QString& user) {
    QJsonObject o;
    o.insert("country_code", "86");
    o.insert("user", user);
    o.insert("pass", "0123456789abcdef0123456789abcdef");
    o.insert("iotgw", "iot.example.test");
    o.insert("glbs", "glbs.example.test");
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// HttpHelper is one shared instance, so a token set by one test would still be there in the next.
// SetUp clears it, and the tests that set one depend on starting without it.
class HttpHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloudtest::startCloud();
        HttpHelper::Instance()->setAgentToken({});
    }
    HttpHelper* helper() { return HttpHelper::Instance(); }
    // The address is built from AgentEndpoint at the time of the call, so a test sets up its agent
    // or port first and asks for the url afterwards.
    QString url(const char* route) { return AgentEndpoint::commandUrl(QString::fromLatin1(route)); }
};

TEST_F(HttpHelperTest, SuccessReturnsTheWholeBodyAndSendsJsonOnItsOwnConnection) {
    AgentUnderTest t;
    // The old text shows that a successful call replaces the buffer instead of appending to it.
    QByteArray reply = "stale";
    ASSERT_EQ(helper()->requestPost(url("createsession"), sessionBody("u1"), &reply, 5000), 0);
    const auto records = t.agent.requests("createsession");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(reply, cloudtest::toQt(records[0].reply));
    EXPECT_EQ(QJsonDocument::fromJson(reply).object().value("result").toInt(-1), 0);
    EXPECT_EQ(records[0].method, "POST");
    EXPECT_EQ(records[0].body, sessionBody("u1").toStdString());
    EXPECT_EQ(records[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(records[0].headers.at("connection"), "close");
}

// The caller gets the same -99 for every HTTP error status here, so the code alone does not tell a
// 401 from a 500. The buffer stays as it was, and each failure writes exactly one error line.
TEST_F(HttpHelperTest, TransportFailures) {
    struct Row {
        const char* name;
        ReplyMode mode;
        int httpStatus;
        const char* route;
        int expected;
    };
    const Row rows[] = {
        {"http 500", ReplyMode::HttpStatus, 500, "createsession", -99},
        {"http 404 (no route)", ReplyMode::Envelope, 0, "nosuchroute", -99},
        {"http 401", ReplyMode::HttpStatus, 401, "createsession", -99},
    };
    AgentUnderTest t;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RouteScript s;
        s.mode = row.mode;
        s.httpStatus = row.httpStatus;
        // The script holds for a single request, so a row cannot spill its reply mode into the
        // next one on the same route.
        t.agent.scriptOnce(row.route, s);
        // A log of its own for each row, so that the counts of 1 stand for this request alone.
        cloudtest::CloudLog log;
        QByteArray reply = "untouched";
        EXPECT_EQ(helper()->requestPost(url(row.route), "{}", &reply, 5000), row.expected);
        EXPECT_EQ(reply, "untouched");
        EXPECT_EQ(log.count("(htphp)", Logger::Error), 1);
        EXPECT_EQ(log.count(" reply error: ", Logger::Error), 1);
    }
}

// A refused connection is a transport error (-99) and not a timeout (-100). The limit of 10
// seconds is half the request's own 20, which leaves room for a slow machine but still tells the
// two apart.
TEST_F(HttpHelperTest, ClosedPortFailsAtOnceNotAfterTheTimeout) {
    cloudtest::useAgentPort(cloudtest::closedPort());
    cloudtest::CloudLog log;
    QElapsedTimer timer;
    timer.start();
    QByteArray reply;
    EXPECT_EQ(helper()->requestPost(url("createsession"), "{}", &reply, 20000), -99);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(log.count("reply error: ", Logger::Error), 1);
    EXPECT_EQ(log.count("request timeout"), 0);
}

// Running out of time has its own result, -100. It is logged twice at different levels: a warning
// that names the limit, then the error line that other failed replies get as well.
TEST_F(HttpHelperTest, SilentAgentTimesOutWithWarningAndError) {
    AgentUnderTest t;
    RouteScript silent;
    silent.mode = ReplyMode::Silent;
    t.agent.script("createsession", silent);
    cloudtest::CloudLog log;
    QElapsedTimer timer;
    timer.start();
    QByteArray reply = "untouched";
    EXPECT_EQ(helper()->requestPost(url("createsession"), "{}", &reply, 500), -100);
    // The lower bound shows that the full 500 ms were granted and the call did not give up early.
    EXPECT_GE(timer.elapsed(), 500);
    EXPECT_EQ(reply, "untouched");
    EXPECT_EQ(log.count(url("createsession") + " request timeout 500 ms", Logger::Warning), 1);
    EXPECT_EQ(log.count(url("createsession") + " reply error: ", Logger::Error), 1);
    // The aborted request closes its connection.
    EXPECT_TRUE(cloudtest::waitUntil([&] { return t.agent.requests().size() == 1; }));
}

// With a timeout of 0 the call does not wait: it returns 0 although no answer has arrived, so here
// 0 means sent, not answered. The buffer is emptied, unlike after an error, where it keeps its old
// content.
TEST_F(HttpHelperTest, ZeroTimeoutReturnsAtOnceWithAnEmptyBody) {
    AgentUnderTest t;
    RouteScript slow;
    slow.delayMs = 3000;
    t.agent.script("createsession", slow);
    QByteArray reply = "stale";
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(helper()->requestPost(url("createsession"), sessionBody("u1"), &reply, 0), 0);
    // The agent holds its answer for 3000 ms, so a return in under 2000 cannot have waited for it.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(reply.isEmpty());
    // The request still went out.
    EXPECT_TRUE(t.agent.waitFor([&] { return t.agent.requests().size() == 1; }, 10000));
}

TEST_F(HttpHelperTest, SlowRequestDoesNotHoldUpAFastOne) {
    AgentUnderTest t;
    RouteScript slow;
    slow.delayMs = 3000;
    t.agent.scriptOnce("createsession", slow);
    // This flag is read while the other thread still runs, so it is atomic. The plain variables
    // beside it are read only after join.
    std::atomic<bool> slowDone{false};
    int slowResult = 1;
    qint64 slowMs = 0;
    QByteArray slowReply;
    std::thread slowCaller([&] {
        QElapsedTimer timer;
        timer.start();
        slowResult = helper()->requestPost(url("createsession"), sessionBody("slow"), &slowReply, 10000);
        slowMs = timer.elapsed();
        slowDone = true;
    });
    // The delay is scripted for one request. The fast request may go out only once the agent has
    // the slow one, or it could take the delay itself.
    ASSERT_TRUE(t.agent.waitFor([&] { return t.agent.requests().size() == 1; }, 10000));
    QByteArray fastReply;
    EXPECT_EQ(helper()->requestPost(url("createsession"), sessionBody("fast"), &fastReply, 10000), 0);
    EXPECT_FALSE(slowDone) << "the fast request waited for the slow one";
    slowCaller.join();
    EXPECT_EQ(slowResult, 0);
    EXPECT_GE(slowMs, 3000);
    EXPECT_FALSE(slowReply.isEmpty());
    // Each caller must get the reply to its own request, even though both used the same route at
    // the same time.
    EXPECT_NE(slowReply, fastReply);
}

TEST_F(HttpHelperTest, EightThreadsPostingAtOnceEachGetTheirOwnReply) {
    AgentUnderTest t;
    constexpr int kThreads = 8;
    // Both vectors get their full size before a thread starts, and thread i writes only element i,
    // so no lock is needed. Results start at 1, so a thread that never stored its result would
    // fail the check for 0.
    std::vector<QByteArray> replies(kThreads);
    std::vector<int> results(kThreads, 1);
    std::vector<std::thread> callers;
    for (int i = 0; i < kThreads; ++i)
        callers.emplace_back([&, i] {
            results[i] = helper()->requestPost(url("createsession"), sessionBody(QString("user%1").arg(i)), &replies[i],
                                               10000);
        });
    for (auto& c : callers) c.join();
    const auto records = t.agent.requests("createsession");
    ASSERT_EQ(records.size(), static_cast<size_t>(kThreads));
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], 0);
        // Requests reach the agent in any order, so record i need not belong to thread i. The user
        // name in the body links the two: user3 must find the reply that was sent to user3.
        const std::string user = "user" + std::to_string(i);
        bool found = false;
        for (const auto& r : records)
            if (fake_agent::jsonString(r.json, "user") == user) {
                EXPECT_EQ(replies[i], cloudtest::toQt(r.reply));
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(HttpHelperTest, AsyncReplyCarriesTheReplyUrlAndBody) {
    AgentUnderTest t;
    // The spy is attached before the request goes out, so the signal cannot slip past it.
    QSignalSpy spy(helper(), &HttpHelper::sig_asyncReply);
    // The 0 says only that the request was taken on. The outcome arrives later through the signal,
    // hence the wait.
    EXPECT_EQ(helper()->requestPostAsync(url("createsession"), sessionBody("u1")), 0);
    ASSERT_TRUE(cloudtest::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy[0][0].toString(), url("createsession"));
    const auto records = t.agent.requests("createsession");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(spy[0][1].toByteArray(), cloudtest::toQt(records[0].reply));
}

TEST_F(HttpHelperTest, AsyncErrorIsLoggedWithoutSignal) {
    AgentUnderTest t;
    RouteScript failing;
    failing.mode = ReplyMode::HttpStatus;
    failing.httpStatus = 500;
    t.agent.scriptOnce("createsession", failing);
    cloudtest::CloudLog log;
    QSignalSpy spy(helper(), &HttpHelper::sig_asyncReply);
    // An asynchronous call returns 0 even when the agent then answers 500; the failure shows only
    // in the log.
    EXPECT_EQ(helper()->requestPostAsync(url("createsession"), "{}"), 0);
    ASSERT_TRUE(cloudtest::waitUntil([&] { return log.count(" reply async error: ", Logger::Error) == 1; }));
    // A later good reply arrives alone.
    EXPECT_EQ(helper()->requestPostAsync(url("createsession"), sessionBody("u1")), 0);
    // The second request starts after the failure has been logged, so a count of 1 belongs to the
    // good reply. A signal for the failed request would make it 2.
    ASSERT_TRUE(cloudtest::waitUntil([&] { return spy.count() == 1; }));
}

// The agent here demands a token. The helper is tried with none, with a wrong one and with the
// right one, then with two addresses that do not match the agent's base although they are on the
// same machine.
TEST_F(HttpHelperTest, TokenGoesToTheAgentBaseOnly) {
    AgentUnderTest t("launch-token-1");
    fake_agent::FakeAgent other;  // a second listener, not the agent's base
    ASSERT_TRUE(other.start());
    QByteArray reply;

    // Without the token the agent refuses before any route logic.
    EXPECT_EQ(helper()->requestPost(url("createsession"), sessionBody("u1"), &reply, 5000), -99);
    helper()->setAgentToken("launch-token-2");
    EXPECT_EQ(helper()->requestPost(url("createsession"), sessionBody("u1"), &reply, 5000), -99);
    // Two refused calls must leave no session behind, and the records must show that the route
    // itself did not run.
    EXPECT_TRUE(t.agent.sessions().empty());
    for (const auto& r : t.agent.requests()) {
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(r.result, 201);
        EXPECT_FALSE(r.routeRan);
    }

    helper()->setAgentToken("launch-token-1");
    EXPECT_EQ(helper()->requestPost(url("createsession"), sessionBody("u1"), &reply, 5000), 0);
    EXPECT_EQ(t.agent.requests().back().headers.at("x-pellwin-token"), "launch-token-1");
    EXPECT_EQ(t.agent.sessions().size(), 1u);

    // Same host, same path, another port: that is enough for the token to stay behind.
    const QString elsewhere = QString("http://127.0.0.1:%1/v3/useragent/createsession").arg(other.port());
    EXPECT_EQ(helper()->requestPost(elsewhere, sessionBody("u1"), &reply, 5000), 0);
    const QString byName = QString("http://localhost:%1/v3/useragent/createsession").arg(t.agent.port());
    // The result is not looked at here, because the agent's own record of the request shows below
    // whether the token came along.
    helper()->requestPost(byName, sessionBody("u2"), &reply, 5000);
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].headers.count("x-pellwin-token"), 0u);
    // "localhost" is not the agent's base: no token, so refused.
    EXPECT_EQ(t.agent.requests().back().headers.count("x-pellwin-token"), 0u);
    helper()->setAgentToken({});
}

}  // namespace

// Headers and body must reach the agent together. The bytes of the first arrival are compared with
// the size of the whole request, so a body sent after its headers would fail.
TEST_F(HttpHelperTest, EachRequestArrivesInOnePieceWithItsHeaders) {
    AgentUnderTest t("launch-token-3");
    helper()->setAgentToken("launch-token-3");
    // A small body and one of several kilobytes (still below one segment on
    // the loopback), synchronous and asynchronous alike.
    QJsonObject big;
    big.insert("did", QString(6000, QLatin1Char('d')));
    const QByteArray bodies[] = {sessionBody("u1"), QJsonDocument(big).toJson(QJsonDocument::Compact)};
    QByteArray reply;
    ASSERT_EQ(helper()->requestPost(url("createsession"), bodies[0], &reply, 5000), 0);
    ASSERT_EQ(helper()->requestPost(url("destroyedsession"), bodies[1], &reply, 5000), 0);
    // The first two calls return only after their replies, so this one is sent last and the
    // records can be compared with sent[] by index.
    ASSERT_EQ(helper()->requestPostAsync(url("destroyedsession"), bodies[0]), 0);
    ASSERT_TRUE(cloudtest::waitUntil([&] { return t.agent.requests().size() == 3; }));

    const auto records = t.agent.requests();
    const QByteArray sent[] = {bodies[0], bodies[1], bodies[0]};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = records[i];
        EXPECT_EQ(r.body, sent[i].toStdString());
        EXPECT_GT(r.requestBytes, r.body.size());
        EXPECT_GE(r.firstArrivalBytes, r.requestBytes) << "the request came in pieces";
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.headers.at("content-type"), "application/json");
        EXPECT_EQ(r.headers.at("connection"), "close");
        EXPECT_EQ(r.headers.at("content-length"), std::to_string(sent[i].size()));
        EXPECT_EQ(r.headers.at("host"), "127.0.0.1:" + std::to_string(t.agent.port()));
        EXPECT_EQ(r.headers.at("x-pellwin-token"), "launch-token-3");
    }
    // Each on a connection of its own.
    EXPECT_NE(records[0].connection, records[1].connection);
    EXPECT_NE(records[1].connection, records[2].connection);
}
