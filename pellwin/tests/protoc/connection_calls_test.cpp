// QECall round trips of every module with a client against the fake
// servers, the remote-log sender and what the broker pushes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "testsupport/wait.h"
#include "base/glbs/GetConnServersByUser.qerpc.h"
#include "base/glbs/GetServersByUser.qerpc.h"
#include "protoc/base/glbs/controllers.h"
#include "protoc/base/glbs/signature.h"
#include "base/seelog/LogAppendUser.qerpc.h"
#include "protoc/base/seelog/logappend.h"
#include "baselib/common/clock.h"
#include "fake_glbs.h"
#include "fake_nat.h"
#include "fake_p2p.h"
#include "fake_qemq_broker.h"
#include "fake_relay.h"
#include "fake_seelog.h"
#include "peer_proto.h"
#include "qemq/qemqd/QEMQConnect.qerpc.h"
#include "qemq/qemqd/QEMQDisconnect.qerpc.h"
#include "qemq/qemqd/QEMQPing.qerpc.h"
#include "qemq/qemqd/QEMQPublish.qerpc.h"
#include "qemq/qemqd/QEMQSubscribe.qerpc.h"
#include "protoc/qemq/qemqd/clientid.h"
#include "qerpc/tcpcliconn.h"
#include "qerpc/udpcliconn.h"
#include "ravlink/ravlinknat/NatProbe.qerpc.h"
#include "ravlink/ravlinknat/NatTest1.qerpc.h"
#include "ravlink/ravlinknat/NatTest2.qerpc.h"
#include "ravlink/ravlinknat/ReportNat.qerpc.h"
#include "protoc/ravlink/ravlinkp2p/holekey.h"
#include "ravlink/ravlinkp2p/P2PHole.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepOne.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepThree.qerpc.h"
#include "ravlink/ravlinkp2p/ReportConn.qerpc.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepOne.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepThree.qerpc.h"
#include "support/log_capture.h"
#include "support/run_key.h"

namespace pellwin {
namespace {

using namespace std::chrono_literals;
// An upper bound for waits that end as soon as their condition holds; only a failing test takes
// this long.
constexpr auto kLong = 30s;

// A controller that records what reaches it and may answer requests.
template <typename Req, typename Resp>
struct Recorder : qerpc::Rpcer<Req, Resp> {
    // mu guards reqs and resps, which are filled by the handlers while the test waits on cv. onReq
    // is not guarded and is set before the connection is opened.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Req> reqs;
    std::vector<std::pair<uint64_t, Resp>> resps;
    std::function<void(const qerpc::RPCConnPtr&, packets::CmdPacket&, Req&)> onReq;

    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override {}
    Status ReqHandle(const qerpc::RPCConnPtr& c, packets::CmdPacket& p, Req& r) override {
        // The hook runs without the lock and before the request is recorded. When WaitReqs
        // returns, the hook has therefore finished for the requests it counted, including any
        // answer it wrote.
        if (onReq) onReq(c, p, r);
        std::lock_guard<std::mutex> l(mu);
        reqs.push_back(r);
        cv.notify_all();
        return Ok();
    }
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket& p, Resp& r) override {
        std::lock_guard<std::mutex> l(mu);
        // The Code is kept beside the response, because a response alone does not show whether the
        // other side refused.
        resps.emplace_back(p.Code, r);
        cv.notify_all();
        return Ok();
    }
    bool WaitReqs(size_t n) {
        std::unique_lock<std::mutex> l(mu);
        // The predicate is tested under the lock before waiting, so requests that arrived earlier
        // count and a spurious wake-up does no harm. False means that the time ran out.
        return cv.wait_for(l, kLong, [&] { return reqs.size() >= n; });
    }
};

// Connects to a fake on this machine. It returns a value, so it can only use EXPECT; a failed dial
// comes back as null for the caller to check.
qerpc::RPCCliConnPtr dial(const std::string& proto, uint16_t port, const qerpc::ServicePtr& svc) {
    const std::string addr = "127.0.0.1:" + std::to_string(port);
    if (proto == "udp") {
        // The UDP client takes a bare host and port, the TCP one an address with its scheme.
        auto c = qerpc::DailUDP(addr, svc, 3, nullptr);
        EXPECT_TRUE(c.ok());
        return c.ok() ? qerpc::RPCCliConnPtr(c.value()) : nullptr;
    }
    auto c = qerpc::Dail("tcp://" + addr, {}, svc, 3s, nullptr);
    EXPECT_TRUE(c.ok());
    return c.ok() ? qerpc::RPCCliConnPtr(c.value()) : nullptr;
}

// The agent's registry decodes the answers of its own calls: the client
// modules are on it, with no controller.
qerpc::ServicePtr clientRegistry() {
    auto svc = std::make_shared<qerpc::Service>();
    // Commands that the server sends on its own, such as a publish or a step three, are not in
    // this list; the tests that expect them register a Recorder for them.
    ReportNat::RegisterService(*svc, nullptr);
    P2PStepOne::RegisterService(*svc, nullptr);
    SyncConn::RegisterService(*svc, nullptr);
    ReportConn::RegisterService(*svc, nullptr);
    RelayStepOne::RegisterService(*svc, nullptr);
    QEMQConnect::RegisterService(*svc, nullptr);
    QEMQSubscribe::RegisterService(*svc, nullptr);
    QEMQPing::RegisterService(*svc, nullptr);
    return svc;
}

// Works with any fake whose Start fills in an error text. It returns void because ASSERT_TRUE can
// only be used in a void function.
template <typename Fake>
void start(Fake& f) {
    std::string error;
    ASSERT_TRUE(f.Start(error)) << error;
}

// ---- directory ----

fake_glbs::FakeGlbs::Config glbsConfig(const std::string& proto) {
    fake_glbs::FakeGlbs::Config cfg;
    cfg.proto = proto;
    cfg.key = testsupport::RunKey();
    cfg.clientId = "client-1";
    cfg.clientSecret = "s3cr3t";
    ::common::ResSrv nat;
    // The number 8 is the one the test asks for with add_res_srv, so this entry is the expected
    // answer.
    nat.set_res_srv(8);
    nat.set_ipaddr("127.0.0.1");
    nat.add_ports(7008);
    cfg.srvs.push_back(nat);
    GetConnServersByUser::Conninfo cam;
    cam.set_did("cam-1");
    cam.mutable_p2p()->set_ipaddr("127.0.0.1");
    cam.mutable_p2p()->add_ports(7101);
    // This time and the signature below are plain data of the entry, which the test expects back
    // unchanged; they are not used to sign the query.
    cam.set_req_time(1700000000);
    cam.set_sign_key("entry-signature");
    cfg.conns.push_back(cam);
    // A second camera with nothing but its name. It makes the lookup by did visible: a query for
    // cam-1 must return one entry, not both.
    GetConnServersByUser::Conninfo other;
    other.set_did("cam-2");
    cfg.conns.push_back(other);
    return cfg;
}

TEST(DirectoryCalls, SignedQueriesAreAnsweredOverUdpAndTcp) {
    testsupport::LogCapture logs;
    for (std::string proto : {"udp", "tcp"}) {
        fake_glbs::FakeGlbs glbs(glbsConfig(proto));
        start(glbs);
        // A fresh registry for each transport, holding the agent's own directory controllers
        // rather than recorders.
        auto svc = std::make_shared<qerpc::Service>();
        glbs::RegisterDirectoryControllers(*svc);
        auto conn = dial(proto, glbs.Port(), svc);
        ASSERT_TRUE(conn);

        GetServersByUser::Req servers;
        // Signs with the current time, so the query carries a fresh req_time along with its
        // signature.
        glbs::SignQuery(servers, "client-1", "s3cr3t", common::GetUTCTimeSec());
        servers.add_res_srv(8);
        auto a = GetServersByUser::NewGetServersByUserClient(conn).QECall(Context::Background(), servers);
        ASSERT_TRUE(a.ok()) << a.error().text();
        EXPECT_EQ(a.value().packet->Code, 0u);
        ASSERT_EQ(a.value().resp->srvs_size(), 1) << proto;
        EXPECT_EQ(a.value().resp->srvs(0).res_srv(), 8);

        GetConnServersByUser::Req conns;
        // The second request is a message of its own and needs its own signature.
        glbs::SignQuery(conns, "client-1", "s3cr3t", common::GetUTCTimeSec());
        conns.set_uid("u1");
        conns.add_dids("cam-1");
        auto b = GetConnServersByUser::NewGetConnServersByUserClient(conn).QECall(Context::Background(), conns);
        ASSERT_TRUE(b.ok()) << b.error().text();
        // Two entries are configured and one did was asked for, so a size of 1 proves the
        // selection.
        ASSERT_EQ(b.value().resp->conns_size(), 1) << proto;
        EXPECT_EQ(b.value().resp->conns(0).did(), "cam-1");
        EXPECT_EQ(b.value().resp->conns(0).req_time(), 1700000000);
        EXPECT_EQ(b.value().resp->conns(0).sign_key(), "entry-signature");
        EXPECT_EQ(b.value().resp->conns(0).p2p().ports(0), 7101);

        // A wrong signature: a non-zero Code, an empty answer, no error.
        conns.set_access_signkey(glbs::AccessSignkey("wrong", conns.req_time()));
        // The signature was remade with another secret over the same req_time, so the secret is
        // the only thing that differs from the accepted query.
        auto refused = GetConnServersByUser::NewGetConnServersByUserClient(conn).QECall(Context::Background(), conns);
        ASSERT_TRUE(refused.ok()) << refused.error().text();
        // QECall succeeds because an answer did arrive; the refusal is in the Code. Callers have
        // to check both.
        EXPECT_EQ(refused.value().packet->Code, fake_glbs::kRefused);
        EXPECT_EQ(refused.value().resp->conns_size(), 0);
        (void)conn->Close();
        glbs.Stop();
    }
    // The answers went back to their calls: no controller logged the refusals.
    EXPECT_EQ(logs.Count("GetConnServersByUser, code: "), 0);
}

// ---- remote log ----

fake_seelog::FakeSeelog::Config seelogConfig(bool silent, uint64_t code = 0) {
    // A silent fake records a request without answering it; otherwise it answers with the given
    // code, 0 unless stated.
    fake_seelog::FakeSeelog::Config cfg;
    cfg.key = testsupport::RunKey();
    cfg.silent = silent;
    cfg.code = code;
    return cfg;
}

// answerTimeoutMs: what a silent port costs; long enough for an answering
// port to answer on a loaded machine.
seelog::LogAppendConfig appendConfig(std::vector<int> ports, int64_t answerTimeoutMs = 5000) {
    seelog::LogAppendConfig cfg;
    cfg.host = "127.0.0.1";
    // The order matters: the appender tries the first port first.
    cfg.ports = std::move(ports);
    cfg.uid = "u1";
    cfg.password = "pw";
    cfg.answerTimeoutMs = answerTimeoutMs;
    return cfg;
}

LogAppendUser::Req connEnd() {
    // uid and signkey are left out here, since the appender fills them in from its configuration.
    LogAppendUser::Req r;
    r.set_did("cam-1");
    r.set_tag("conn_end");
    r.set_level(1);
    r.add_logs(R"({"recv":1})");
    return r;
}

TEST(LogAppend, TheSecondPortTakesWhatTheFirstDoesNotAnswer) {
    testsupport::LogCapture logs;
    fake_seelog::FakeSeelog silent(seelogConfig(true));
    fake_seelog::FakeSeelog server(seelogConfig(false));
    start(silent);
    start(server);
    // The silent port is listed first and costs its full second before the second port is tried.
    seelog::LogAppender appender(appendConfig({silent.Port(), server.Port()}, 1000));
    appender.LogAppend(connEnd());
    ASSERT_TRUE(server.WaitRequests(1, kLong));
    // Waits for the background work to end, so that the counts and log lines checked below are
    // final.
    appender.Wait();
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].uid(), "u1");
    // The configured password travels as the signkey of the request.
    EXPECT_EQ(got[0].signkey(), "pw");
    EXPECT_EQ(got[0].tag(), "conn_end");
    EXPECT_EQ(got[0].logs(0), R"({"recv":1})");
    EXPECT_EQ(silent.Requests().size(), 1u);
    // One error, for the silent port; the attempt that succeeded logs none.
    EXPECT_EQ(logs.Count("LogAppend, LogAppendUser.QECall(), error: ", "error"), 1);
    // The password must not turn up in any log line.
    EXPECT_EQ(logs.Count("pw"), 0);
}

TEST(LogAppend, BothPortsFailingGiveTwoErrorsAndNoRetry) {
    testsupport::LogCapture logs;
    fake_seelog::FakeSeelog a(seelogConfig(true)), b(seelogConfig(true));
    start(a);
    start(b);
    // No answer will come from either port, so a short limit of 200 ms only makes the test
    // quicker.
    seelog::LogAppender appender(appendConfig({a.Port(), b.Port()}, 200));
    appender.LogAppend(connEnd());
    appender.Wait();
    EXPECT_EQ(logs.Count("LogAppend, LogAppendUser.QECall(), error: ", "error"), 2);
    // One request per fake: each port is tried once, and the appender does not start over after
    // the last.
    EXPECT_EQ(a.Requests().size(), 1u);
    EXPECT_EQ(b.Requests().size(), 1u);
}

TEST(LogAppend, ANonZeroCodeEndsTheAttempts) {
    testsupport::LogCapture logs;
    fake_seelog::FakeSeelog coded(seelogConfig(false, 7)), second(seelogConfig(false));
    start(coded);
    start(second);
    // The default limit of five seconds applies, so a slow answer from the first port is not
    // mistaken for a missing one.
    seelog::LogAppender appender(appendConfig({coded.Port(), second.Port()}));
    appender.LogAppend(connEnd());
    appender.Wait();
    EXPECT_EQ(coded.Requests().size(), 1u);
    // Code 7 is still an answer. The appender moves on to the next port only when a call fails, so
    // the second fake sees nothing and no error is logged.
    EXPECT_EQ(second.Requests().size(), 0u);
    EXPECT_EQ(logs.Count("LogAppend"), 0);
}

TEST(LogAppend, NothingConfiguredOrNoCredentials) {
    testsupport::LogCapture logs;
    fake_seelog::FakeSeelog server(seelogConfig(false));
    start(server);
    {
        auto cfg = appendConfig({server.Port()});
        // Without a host there is nowhere to send to, which gives a single log line and no
        // request.
        cfg.host.clear();
        seelog::LogAppender appender(cfg);
        appender.LogAppend(connEnd());
        appender.Wait();
    }
    EXPECT_EQ(logs.Count("logAppend, not find logAddrs."), 1);
    // Round 0 clears the uid and round 1 the password, so each missing credential is tried alone.
    for (int which = 0; which < 2; ++which) {
        auto cfg = appendConfig({server.Port()});
        (which == 0 ? cfg.uid : cfg.password).clear();
        seelog::LogAppender appender(cfg);
        appender.LogAppend(connEnd());
        appender.Wait();
    }
    // The one line is that of the missing host above; missing credentials end the append without a
    // word in the log.
    EXPECT_EQ(logs.Lines().size(), 1u);
    // The fake is running and its port was configured, so anything sent would have been counted
    // here.
    EXPECT_EQ(server.Peer().DatagramsIn(), 0u);
}

TEST(LogAppend, TheCallerDoesNotWait) {
    testsupport::LogCapture logs;
    fake_seelog::FakeSeelog silent(seelogConfig(true));
    start(silent);
    auto cfg = appendConfig({silent.Port()});
    cfg.answerTimeoutMs = 600'000;  // only the appender's end stops this call
    // Held by pointer so that the test can end the appender's life at a chosen moment.
    auto appender = std::make_unique<seelog::LogAppender>(cfg);
    appender->LogAppend(connEnd());
    // Back here while the call waits for an answer that never comes.
    ASSERT_TRUE(silent.WaitRequests(1, kLong));
    // Nothing is logged yet, because the call is still waiting for its answer.
    EXPECT_EQ(logs.Count("LogAppend"), 0);
    appender.reset();  // cancels the waiting call
    // The line is looked for right after the reset, so the destructor must have ended the call and
    // its logging before it returns. If it sat out the answer limit instead, the test would take
    // ten minutes.
    EXPECT_EQ(logs.Count("LogAppend, LogAppendUser.QECall(), error: "), 1);
}

// ---- broker ----

struct BrokerLink : ::testing::Test {
    std::unique_ptr<fake_qemq_broker::FakeQemqBroker> broker;
    // The registry and both recorders live as long as the test, while the broker and the
    // connection are replaced by each call of open.
    qerpc::ServicePtr svc = clientRegistry();
    std::shared_ptr<Recorder<QEMQPublish::Req, QEMQPublish::Resp>> publishes =
        std::make_shared<Recorder<QEMQPublish::Req, QEMQPublish::Resp>>();
    std::shared_ptr<Recorder<QEMQDisconnect::Req, QEMQDisconnect::Resp>> disconnects =
        std::make_shared<Recorder<QEMQDisconnect::Req, QEMQDisconnect::Resp>>();
    qerpc::RPCCliConnPtr conn;

    // Starts a broker for the given transport and connects to it, without logging in. The codes
    // are what the broker answers to successive logins.
    void open(const std::string& proto, std::vector<uint64_t> codes) {
        fake_qemq_broker::FakeQemqBroker::Config cfg;
        cfg.proto = proto;
        cfg.key = testsupport::RunKey();
        // The account and password are the ones login() sends by default.
        cfg.account = "u1";
        cfg.password = "pw";
        cfg.connectCodes = std::move(codes);
        cfg.hbInterval = 25;
        broker = std::make_unique<fake_qemq_broker::FakeQemqBroker>(cfg);
        start(*broker);
        // Answers a pushed publish with the id it came with; the other fields of the response stay
        // unset.
        publishes->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& p, QEMQPublish::Req& r) {
            QEMQPublish::Resp resp;
            resp.set_msg_id(r.msg_id());
            ASSERT_TRUE(qerpc::WriteResp(*c, p, &resp).ok());
        };
        // Both controllers are registered before dialling, so a command pushed by the broker finds
        // its controller from the start.
        QEMQPublish::RegisterService(*svc, publishes);
        QEMQDisconnect::RegisterService(*svc, disconnects);
        conn = dial(proto, broker->Port(), svc);
        ASSERT_TRUE(conn);
    }
    void TearDown() override {
        // The null checks matter because a test can end before open has run, and because one test
        // calls this by hand and then drops both objects.
        if (conn) (void)conn->Close();
        if (broker) broker->Stop();
    }
    QEMQConnect::Req login(const std::string& password = "pw") {
        QEMQConnect::Req r;
        r.set_account("u1");
        r.set_password(password);
        // Without hardware the client id is the account itself, which the first test confirms with
        // "u1" at the broker.
        r.set_client_id(qemqd::ClientID("u1", qemqd::kNoHardware));
        r.set_historymsg_type(1);
        r.set_will_qos(1);
        r.set_req_timems(common::GetTimeMs());
        return r;
    }
};

TEST_F(BrokerLink, ConnectRetriedCodesComeBackAsThePacketsCode) {
    // The broker refuses three logins with 201 and accepts the fourth, all on one connection: a
    // refused login does not close it.
    open("tcp", {201, 201, 201, 0});
    auto client = QEMQConnect::NewQEMQConnectClient(conn);
    for (int i = 0; i < 3; ++i) {
        auto a = client.QECall(Context::Background(), login());
        ASSERT_TRUE(a.ok()) << a.error().text();
        EXPECT_EQ(a.value().packet->Code, 201u);
        // A non-zero Code comes with an empty response, so there is no heartbeat interval to read
        // until the login is accepted.
        EXPECT_EQ(a.value().resp->ByteSizeLong(), 0u);
    }
    auto a = client.QECall(Context::Background(), login());
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().packet->Code, 0u);
    // The 25 is the hbInterval that open gave to the broker.
    EXPECT_EQ(a.value().resp->hb_interval(), 25u);
    auto wrong = client.QECall(Context::Background(), login("nope"));
    ASSERT_TRUE(wrong.ok());
    // A wrong password is also an answer with a Code, not an error of the call.
    EXPECT_EQ(wrong.value().packet->Code, fake_qemq_broker::kBadLogin);
    EXPECT_EQ(broker->Connects().at(0).client_id(), "u1");
}

TEST_F(BrokerLink, TheFiveClientCallsOverTcpAndUdp) {
    for (std::string proto : {"tcp", "udp"}) {
        // Each round gets its own broker and connection, so the at(0) checks below look at the
        // current transport only.
        open(proto, {0});
        ASSERT_EQ(QEMQConnect::NewQEMQConnectClient(conn).QECall(Context::Background(), login()).value().packet->Code,
                  0u);
        QEMQSubscribe::Req sub;
        auto* t = sub.add_topics();
        t->set_topic(fake_qemq_broker::FakeQemqBroker::NotifyTopic("u1"));
        t->set_qos(1);
        // The value comes back out of the broker's record further down, which shows that the field
        // reaches the other side.
        t->set_cluster(2);
        auto s = QEMQSubscribe::NewQEMQSubscribeClient(conn).QECall(Context::Background(), sub);
        ASSERT_TRUE(s.ok()) << s.error().text();
        ASSERT_EQ(s.value().resp->ans_size(), 1);
        EXPECT_EQ(s.value().resp->ans(0).topic(), "/qorv/2u/notify/u1");
        EXPECT_EQ(broker->Subscribes().at(0).topics(0).cluster(), 2u);

        auto ping = QEMQPing::NewQEMQPingClient(conn).QECall(Context::Background(), QEMQPing::Req());
        ASSERT_TRUE(ping.ok()) << ping.error().text();
        // The broker reports the address it sees the client under, which on this machine is the
        // loopback address.
        EXPECT_EQ(ping.value().resp->outside_ipaddr(), "127.0.0.1") << proto;

        QEMQPublish::Req pub;
        pub.set_msg_id("m-own");
        pub.set_topic("/t");
        auto p = QEMQPublish::NewQEMQPublishClient(conn).QECall(Context::Background(), pub);
        ASSERT_TRUE(p.ok()) << p.error().text();
        EXPECT_EQ(p.value().packet->Code, 0u);

        auto d = QEMQDisconnect::NewQEMQDisconnectClient(conn).QECall(Context::Background(), QEMQDisconnect::Req());
        ASSERT_TRUE(d.ok()) << d.error().text();
        EXPECT_EQ(d.value().packet->Code, 0u);
        // Closes this round's connection and broker, so that the next open starts from nothing.
        TearDown();
        // With both pointers empty, the TearDown that gtest runs after the last round finds
        // nothing left to close.
        conn.reset();
        broker.reset();
    }
}

TEST_F(BrokerLink, APushedPublishIsAnsweredWithItsIdAndAForcedDisconnectCarriesItsCode) {
    open("tcp", {0});
    ASSERT_TRUE(QEMQConnect::NewQEMQConnectClient(conn).QECall(Context::Background(), login()).ok());
    ::common::QeiotCmd body;
    // The command is serialized into msg_body, so it is a message within a message and has to be
    // parsed separately on arrival.
    body.set_did("cam-1");
    body.add_cmds()->set_cid(30501);
    QEMQPublish::Req pub;
    pub.set_msg_id("m-77");
    pub.set_topic(fake_qemq_broker::FakeQemqBroker::NotifyTopic("u1"));
    pub.set_format(4);
    pub.set_cmdid(8);
    pub.set_msg_body(body.SerializeAsString());
    ASSERT_EQ(broker->Publish(pub), 1);
    // Two waits for two events: the first for the request at the controller, the second for the
    // answer at the broker. The first does not imply that the broker has already read the answer.
    ASSERT_TRUE(publishes->WaitReqs(1));
    ASSERT_TRUE(broker->WaitPublishAnswers(1, kLong));
    EXPECT_EQ(broker->PublishAnswers().at(0).msg_id(), "m-77");
    // The hook set in open fills only msg_id, so the other id stays empty.
    EXPECT_TRUE(broker->PublishAnswers().at(0).g_msgid().empty());
    {
        // The wait has released the lock again, so reading the recorded requests takes it anew.
        std::lock_guard<std::mutex> l(publishes->mu);
        ::common::QeiotCmd got;
        ASSERT_TRUE(got.ParseFromString(publishes->reqs.at(0).msg_body()));
        EXPECT_EQ(got.cmds(0).cid(), 30501);
        EXPECT_EQ(publishes->reqs.at(0).topic(), "/qorv/2u/notify/u1");
    }
    ASSERT_EQ(broker->ForceDisconnect(-3), 1);
    ASSERT_TRUE(disconnects->WaitReqs(1));
    std::lock_guard<std::mutex> l(disconnects->mu);
    // The close code is signed, and a negative one must arrive unchanged.
    EXPECT_EQ(disconnects->reqs.at(0).close_code(), -3);
}

// ---- connection set-up calls against scripted peers and the P2P fake ----

TEST(ConnectionCalls, P2PStepOneAndReportConnWithTheP2PFake) {
    fake_p2p::FakeP2P::Config cfg;
    cfg.key = testsupport::RunKey();
    // Exactly 32 characters, the length that the hole string is matched by further down.
    cfg.sessionKey = "0123456789abcdef0123456789abcdef";
    fake_p2p::FakeP2P p2p(cfg);
    start(p2p);
    auto svc = clientRegistry();
    auto three = std::make_shared<Recorder<P2PStepThree::Req, P2PStepThree::Resp>>();
    // Sends the session key of the request back, which lets the test follow the key from the
    // server to the client and back.
    three->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& p, P2PStepThree::Req& r) {
        P2PStepThree::Resp resp;
        resp.set_session_key(r.session_key());
        ASSERT_TRUE(qerpc::WriteResp(*c, p, &resp).ok());
    };
    // Has no hook, so holes are recorded but not answered.
    auto holes = std::make_shared<Recorder<P2PHole::Req, P2PHole::Resp>>();
    P2PStepThree::RegisterService(*svc, three);
    P2PHole::RegisterService(*svc, holes);
    auto conn = dial("udp", p2p.Port(), svc);
    ASSERT_TRUE(conn);
    P2PStepOne::Req one;
    one.set_user_id("u1");
    one.set_remote_did("cam-1");
    one.mutable_nat()->set_nat_type(3);
    auto a = P2PStepOne::NewP2PStepOneClient(conn).QECall(Context::Background(), one);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().resp->session_key(), cfg.sessionKey);
    EXPECT_EQ(a.value().resp->outside_ipaddr(), "127.0.0.1");
    // The system picks the client's port, so the test can only require one above 0.
    EXPECT_GT(a.value().resp->outside_port(), 0);

    // Step three from the server, answered with its session key; then a
    // device's hole string, matched by its 32 characters.
    ASSERT_TRUE(p2p.SendStepThree("cam-1", "127.0.0.1", 40000, 900));
    ASSERT_TRUE(three->WaitReqs(1));
    // WaitReqs shows that the client has written its answer, not that the fake has it; this wait
    // ends when the response is among the fake's frames.
    ASSERT_TRUE(p2p.Peer().WaitFrames(
        [](const std::vector<qerpc_peer::Frame>& f) {
            return !qerpc_peer::Requests<P2PStepThree::Resp>(f, fake_p2p::kStepThree, 1).empty();
        },
        kLong));
    EXPECT_EQ(qerpc_peer::Requests<P2PStepThree::Resp>(p2p.Peer().Frames(), fake_p2p::kStepThree, 1)[0].session_key(),
              cfg.sessionKey);
    {
        std::lock_guard<std::mutex> l(three->mu);
        EXPECT_EQ(three->reqs[0].did(), "cam-1");
        EXPECT_EQ(three->reqs[0].outside_port(), 40000);
    }
    // The string is 2 + 32 = 34 characters long.
    ASSERT_TRUE(p2p.SendHole("ab" + cfg.sessionKey, 901));
    ASSERT_TRUE(holes->WaitReqs(1));
    {
        std::lock_guard<std::mutex> l(holes->mu);
        // HoleKey drops the two leading characters and gives back the session key, by which a hole
        // can be assigned to its session.
        EXPECT_EQ(ravlinkp2p::HoleKey(holes->reqs[0].hole_string()), cfg.sessionKey);
    }

    ReportConn::Req report;
    report.set_remote_did("cam-1");
    report.set_conn_type(1);
    report.set_length(1234);
    auto r = ReportConn::NewReportConnClient(conn).QECall(Context::Background(), report);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value().packet->Code, 0u);
    auto seen = qerpc_peer::Requests<ReportConn::Req>(p2p.Peer().Frames(), fake_p2p::kReportConn);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].length(), 1234);
    (void)conn->Close();
    p2p.Stop();
}

// A peer answering one command with a fixed response.
template <typename Resp>
std::unique_ptr<qerpc_peer::QerpcPeer> scriptedPeer(const std::string& proto, uint64_t cmd, const Resp& resp) {
    qerpc_peer::QerpcPeer::Config cfg;
    cfg.proto = proto;
    cfg.key = testsupport::RunKey();
    // The caller owns the peer and must keep it for as long as the connection is in use.
    auto peer = std::make_unique<qerpc_peer::QerpcPeer>(cfg);
    // Scripted before Start, so the answer is in place when the first command arrives.
    peer->Script(cmd, qerpc_peer::Reply{0, qerpc_peer::Encode(resp), 0, false});
    std::string error;
    EXPECT_TRUE(peer->Start(error)) << error;
    return peer;
}

TEST(ConnectionCalls, SyncConnWithAScriptedCamera) {
    SyncConn::Resp ready;
    ready.set_sync_flag(1);
    // The command is given as the literal 106, so the call gets its answer only while SyncConn
    // keeps that id.
    auto camera = scriptedPeer("udp", 106, ready);
    auto camConn = dial("udp", camera->Port(), clientRegistry());
    // From here on start is this request and hides the helper of the same name, so fakes have to
    // be started above this line.
    SyncConn::Req start;
    start.set_sync_flag(1);
    auto s = SyncConn::NewSyncConnClient(camConn).QECall(Context::Background(), start);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(s.value().resp->sync_flag(), 1);

    (void)camConn->Close();
}

// ---- relay ----

TEST(RelaySetup, StepOneStepThreeThenTheCameraThroughTheRelay) {
    SyncConn::Resp ready;
    // The value differs from the 1 that the client sends, so an echoed request cannot pass for the
    // camera's answer.
    ready.set_sync_flag(2);  // any value above 0: the session is up
    auto camera = scriptedPeer("tcp", SyncConn::kCmdID, ready);
    fake_relay::FakeRelay::Config cfg;
    cfg.key = testsupport::RunKey();
    cfg.sessionKey = "relay-session";
    // The relay needs the camera's port in its configuration, which is why the camera is started
    // first.
    cfg.cameraPort = camera->Port();
    fake_relay::FakeRelay relay(cfg);
    start(relay);
    auto svc = clientRegistry();
    // Without a hook the recorder only stores the relay's step three and writes no answer.
    auto three = std::make_shared<Recorder<RelayStepThree::Req, RelayStepThree::Resp>>();
    RelayStepThree::RegisterService(*svc, three);
    auto conn = dial("tcp", relay.Port(), svc);
    ASSERT_TRUE(conn);

    RelayStepOne::Req one;
    one.set_user_id("u1");
    one.set_user_pass("pw");
    one.set_remote_did("cam-1");
    // The time and signature have the values of the directory's entry for cam-1; a client hands
    // them on rather than making its own.
    one.set_req_time(1700000000);
    one.set_sign_key("entry-signature");
    auto a = RelayStepOne::NewRelayStepOneClient(conn).QECall(Context::Background(), one);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().packet->Code, 0u);
    EXPECT_EQ(a.value().resp->session_key(), "relay-session");
    auto asked = qerpc_peer::Requests<RelayStepOne::Req>(relay.Peer().Frames(), fake_relay::kStepOne);
    ASSERT_EQ(asked.size(), 1u);
    // The signature is read from what the relay received, so this covers the way out as well as
    // the answer.
    EXPECT_EQ(asked[0].sign_key(), "entry-signature");

    std::string error;
    // Comes after step one, which gave the client the session key that step three repeats.
    ASSERT_TRUE(relay.SendStepThree("cam-1", 700, error)) << error;
    ASSERT_TRUE(three->WaitReqs(1));
    {
        std::lock_guard<std::mutex> l(three->mu);
        EXPECT_EQ(three->reqs[0].did(), "cam-1");
        EXPECT_EQ(three->reqs[0].session_key(), "relay-session");
    }
    SyncConn::Req start;
    start.set_sync_flag(1);
    // Uses the connection to the relay, not a new one: what is sent on it now reaches the camera.
    auto s = SyncConn::NewSyncConnClient(conn).QECall(Context::Background(), start);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(s.value().resp->sync_flag(), 2);
    // The request is counted at the camera, which rules out that the relay made up the answer
    // itself.
    EXPECT_EQ(qerpc_peer::Requests<SyncConn::Req>(camera->Frames(), SyncConn::kCmdID).size(), 1u);
    (void)conn->Close();
    relay.Stop();
}

// ---- NAT detection ----

TEST(NatDetection, BothStagesTheReportAndTheProbes) {
    fake_nat::FakeNat::Config cfg;
    cfg.key = testsupport::RunKey();
    cfg.upnp = 3;
    fake_nat::FakeNat nat(cfg);
    start(nat);
    auto svc = clientRegistry();
    auto test1 = std::make_shared<Recorder<NatTest1::Req, NatTest1::Resp>>();
    auto test2 = std::make_shared<Recorder<NatTest2::Req, NatTest2::Resp>>();
    auto probes = std::make_shared<Recorder<NatProbe::Req, NatProbe::Resp>>();
    probes->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& p, NatProbe::Req& r) {
        NatProbe::Resp empty;
        // Other probes are recorded without an answer, which the count of probe answers at the end
        // relies on.
        if (r.check() == "upnp") {
            ASSERT_TRUE(qerpc::WriteResp(*c, p, &empty).ok());
        }
    };
    NatTest1::RegisterService(*svc, test1);
    NatTest2::RegisterService(*svc, test2);
    NatProbe::RegisterService(*svc, probes);
    auto conn = dial("udp", nat.Port(), svc);
    ASSERT_TRUE(conn);

    // Stage one: twice from one socket, 50 ms apart; both answers reach the controller.
    NatTest1::Req one;
    // Comes to 43212; the request read back from the fake must hold the same number.
    one.set_auth_type(2 + 10 * 4321);
    one.set_user_id("u1");
    // InvokeAsync returns without waiting for an answer, so the answers go to the registered
    // controller and not to a call.
    ASSERT_TRUE(conn->InvokeAsync(Context::Background(), NatTest1::kCmdID, one).ok());
    std::this_thread::sleep_for(50ms);  // pacing of the sender, as the agent repeats
    ASSERT_TRUE(conn->InvokeAsync(Context::Background(), NatTest1::kCmdID, one).ok());
    {
        // Waits on the recorder's own lock and condition, because WaitReqs counts requests and
        // these are responses. The lock stays held while they are read.
        std::unique_lock<std::mutex> l(test1->mu);
        ASSERT_TRUE(test1->cv.wait_for(l, kLong, [&] { return test1->resps.size() >= 2; }));
        for (const auto& [code, resp] : test1->resps) {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(resp.outside_ipaddr(), "127.0.0.1");
            EXPECT_GT(resp.outside_port(), 0);
            ASSERT_EQ(resp.srv2().ports_size(), 1);
            // The first server names the port of the second one, which is where stage two goes.
            EXPECT_EQ(resp.srv2().ports(0), nat.SecondPort());
        }
    }
    // The fake records a datagram's request once it has answered it.
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
        return qerpc_peer::Requests<NatTest1::Req>(nat.First().Frames(), fake_nat::kNatTest1).size() >= 2;
    }));
    EXPECT_EQ(qerpc_peer::Requests<NatTest1::Req>(nat.First().Frames(), fake_nat::kNatTest1).at(1).auth_type(),
              2 + 10 * 4321);

    // Stage two, to srv2 and its first port.
    auto second = dial("udp", nat.SecondPort(), svc);
    ASSERT_TRUE(second);
    NatTest2::Req two;
    two.set_auth_type(2);
    ASSERT_TRUE(second->InvokeAsync(Context::Background(), NatTest2::kCmdID, two).ok());
    {
        std::unique_lock<std::mutex> l(test2->mu);
        ASSERT_TRUE(test2->cv.wait_for(l, kLong, [&] { return !test2->resps.empty(); }));
        // resps holds pairs of Code and response, so second is the response.
        EXPECT_EQ(test2->resps[0].second.outside_ipaddr(), "127.0.0.1");
    }
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] {
        return !qerpc_peer::Requests<NatTest2::Req>(nat.Second().Frames(), fake_nat::kNatTest2).empty();
    }));
    // The first port must not have seen the second test, or the two stages would not have used
    // different ports.
    EXPECT_TRUE(qerpc_peer::Requests<NatTest2::Req>(nat.First().Frames(), fake_nat::kNatTest2).empty());

    // The report, with the upnp the server assigns read back.
    ReportNat::Req report;
    report.set_auth_type(2);
    report.mutable_nat()->set_nat_type(4);
    auto a = ReportNat::NewReportNatClient(conn).QECall(Context::Background(), report);
    ASSERT_TRUE(a.ok()) << a.error().text();
    // The 3 comes from the fake's configuration; the request did not set a upnp value.
    EXPECT_EQ(a.value().resp->upnp(), 3);
    // The answer can be back before the fake has recorded the request, so the frame is waited for
    // here as in stage one.
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
        return !qerpc_peer::Requests<ReportNat::Req>(nat.First().Frames(), fake_nat::kReportNat).empty();
    }));
    EXPECT_EQ(qerpc_peer::Requests<ReportNat::Req>(nat.First().Frames(), fake_nat::kReportNat).at(0).nat().nat_type(), 4);

    // Probes: only "upnp" gets an (empty) answer.
    for (const char* check : {"NatProbe", "DMZProbe", "upnp"}) ASSERT_EQ(nat.Probe(check), 1) << check;
    // All three probes are recorded, although the hook answers only one of them.
    ASSERT_TRUE(probes->WaitReqs(3));
    ASSERT_TRUE(nat.WaitProbeAnswers(1, kLong));
    // One answer for three probes: "NatProbe" and "DMZProbe" stay without one.
    EXPECT_EQ(nat.ProbeAnswers(), 1u);
    for (const auto& f : nat.First().Frames()) {
        // Looks at the answers among the probe frames; a response with no field set serializes to
        // no bytes at all, so its payload is empty.
        if (f.cmdId == fake_nat::kNatProbe && f.rpcType == 1) {
            EXPECT_TRUE(f.payload.empty());
        }
    }
    (void)conn->Close();
    (void)second->Close();
    nat.Stop();
}

}  // namespace
}  // namespace pellwin
