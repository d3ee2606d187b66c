// ctest-labels: tsan
// The queue client against the fake broker on 127.0.0.1: the session's
// opening with its retries, pings, the one subscription, pushed commands to
// the session's callback, the broker's disconnect, a lost link, and Start
// and Stop called twice.
#include <gtest/gtest.h>

#include <mutex>

#include "fake_qemq_broker.h"
#include "base/common/common.pb.h"
#include "qemq/qemqclient.h"
#include "support/log_capture.h"
#include "support/run_key.h"
#include "testsupport/wait.h"

namespace pellwin::qemq {
namespace {

using namespace std::chrono_literals;
using fake_qemq_broker::FakeQemqBroker;
using ostrel::testsupport::waitUntil;

constexpr char kUser[] = "mq-user";
constexpr char kPass[] = "mq-pass-secret-7";

// The session's callbacks; only the queue's is expected.
struct SessionCB : uauser::QorvSdkCB {
    std::mutex mu;
    std::vector<std::pair<std::string, std::string>> qeiot;
    std::atomic<int> others{0};

    Status AudioVideoCB(const std::string&, const std::string&, const uauser::CallAVPacket&) override {
        others++;
        return Ok();
    }
    std::string ConnQeiotCmdCB(const std::string&, const std::string&, const std::string&) override {
        others++;
        return "";
    }
    void CustomerCB(const std::string&, const std::string&, const Bytes&) override { others++; }
    std::string CustomerCmdCB(const std::string&, const std::string&, const std::string&) override {
        others++;
        return "";
    }
    void FileCB(const std::string&, const std::string&, const uauser::CallFilePacket&) override { others++; }
    void FileRecvRateCB(const std::string&, const std::string&, uint64_t, int64_t) override { others++; }
    void FirewareRateCB(const std::string&, const std::string&, int32_t, int32_t) override { others++; }
    void QeiotCmdCB(const std::string& uid, const std::string& json) override {
        std::lock_guard<std::mutex> l(mu);
        qeiot.emplace_back(uid, json);
    }
    void StorageFormatRateCB(const std::string&, const std::string&, int32_t, int32_t) override { others++; }

    std::vector<std::pair<std::string, std::string>> Qeiot() {
        std::lock_guard<std::mutex> l(mu);
        return qeiot;
    }
};

std::unique_ptr<FakeQemqBroker> startBroker(std::vector<uint64_t> codes, uint32_t hb, const std::string& proto = "tcp") {
    FakeQemqBroker::Config cfg;
    cfg.proto = proto;
    cfg.key = testsupport::RunKey();
    cfg.account = kUser;
    cfg.password = kPass;
    cfg.connectCodes = std::move(codes);
    cfg.hbInterval = hb;
    auto b = std::make_unique<FakeQemqBroker>(cfg);
    std::string error;
    EXPECT_TRUE(b->Start(error)) << error;
    return b;
}

uauser::ConfigPtr sessionConfig(uint16_t port, uauser::QorvSdkCBPtr cb) {
    auto c = uauser::NewConfig(std::move(cb));
    EXPECT_TRUE(c->SetUserPass(kUser, kPass).ok());
    c->iotgwAddr = "127.0.0.1";
    c->iotgwPort = port;
    return c;
}

size_t requestsOf(FakeQemqBroker& b, uint64_t cmd) {
    size_t n = 0;
    for (const auto& f : b.Peer().Frames()) n += f.cmdId == cmd && f.rpcType == packets::kRPCRequest;
    return n;
}

struct Client {
    std::shared_ptr<SessionCB> cb = std::make_shared<SessionCB>();
    std::unique_ptr<QEMQClient> qc;
    std::atomic<uint64_t> refused{0};
    std::atomic<int32_t> closeCode{-1};

    explicit Client(FakeQemqBroker& b, std::vector<std::string> transports = {"tcp"}) {
        qc = std::make_unique<QEMQClient>(sessionConfig(b.Port(), cb));
        qc->SetTransports(std::move(transports));
        qc->SetErrorHandler([this](uint64_t code) { refused.store(code); });
        qc->SetDisconnectHandler([this](int32_t code) { closeCode.store(code); });
    }
};

TEST(QEMQClient, ABusyBrokerIsAskedAgainUpToThreeTimes) {
    auto b = startBroker({201, 201, 201, 0}, 0);
    Client c(*b);
    c.qc->Start();
    ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 1; }, 30s));
    const auto connects = b->Connects();
    ASSERT_EQ(connects.size(), 4u);
    EXPECT_EQ(connects[0].account(), kUser);
    EXPECT_EQ(connects[0].client_id(), kUser);  // no hardware of its own: the account
    EXPECT_EQ(connects[0].historymsg_type(), 1);
    EXPECT_EQ(connects[0].will_qos(), 1u);
    EXPECT_GT(connects[0].req_timems(), 0);
    const auto subs = b->Subscribes();
    const auto& topics = subs[0].topics();
    ASSERT_EQ(topics.size(), 1);
    EXPECT_EQ(topics[0].topic(), FakeQemqBroker::NotifyTopic(kUser));
    EXPECT_EQ(topics[0].qos(), 1u);
    EXPECT_EQ(topics[0].cluster(), 2u);
    EXPECT_EQ(c.refused.load(), 0u);
    c.qc->Stop();
    EXPECT_EQ(requestsOf(*b, fake_qemq_broker::kDisconnect), 1u);
}

TEST(QEMQClient, FourBusyAnswersGoToTheErrorHandlerAndNothingFollows) {
    auto b = startBroker({201}, 1);
    Client c(*b);
    c.qc->Start();
    ASSERT_TRUE(waitUntil([&] { return c.refused.load() == 201; }, 30s));
    EXPECT_EQ(b->Connects().size(), 4u);
    c.qc->Stop();  // joins the client's run: whatever it sent is in
    EXPECT_EQ(requestsOf(*b, fake_qemq_broker::kPing), 0u);
    EXPECT_EQ(b->Subscribes().size(), 0u);
    EXPECT_EQ(b->Connects().size(), 4u);
}

TEST(QEMQClient, PingsFollowTheHeartBeatIntervalAndNoneAtZero) {
    {
        auto b = startBroker({0}, 2);
        Client c(*b);
        c.qc->Start();
        ASSERT_TRUE(waitUntil([&] { return requestsOf(*b, fake_qemq_broker::kPing) >= 2; }, 30s));
        ASSERT_TRUE(waitUntil([&] { return c.qc->OutsideAddr() == "127.0.0.1"; }, 30s));
        c.qc->Stop();
    }
    {
        auto b = startBroker({0}, 0);
        Client c(*b);
        c.qc->Start();
        ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 1; }, 30s));
        // A publish answered after the subscription marks the link's order.
        QEMQPublish::Req marker;
        marker.set_msg_id("marker");
        marker.set_format(5);
        ASSERT_EQ(b->Publish(marker), 1);
        ASSERT_TRUE(b->WaitPublishAnswers(1, 30s));
        c.qc->Stop();
        EXPECT_EQ(requestsOf(*b, fake_qemq_broker::kPing), 0u);
    }
}

std::string qeiotBody() {
    ::common::QeiotCmd cmd;
    cmd.set_did("dev-1");
    cmd.set_timestamp(1700000000123);
    auto* bc = cmd.add_cmds();
    bc->set_cid(5);
    bc->add_pint(1);
    bc->add_pint(-2);
    bc->add_pfloat(1.5f);
    bc->add_pstr("x");
    bc->set_pbs(std::string("\x01\x02", 2));
    cmd.add_cmds()->set_cid(6);  // only the first command goes on
    return cmd.SerializeAsString();
}

TEST(QEMQClient, APushedCommandIsAnsweredAndReachesTheSessionAsCallQeiotCmd) {
    auto b = startBroker({0}, 0);
    Client c(*b);
    testsupport::LogCapture logs;
    c.qc->Start();
    ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 1; }, 30s));
    struct Row {
        const char* msgId;
        int32_t format;
        uint64_t cmdid;
        std::string body;
    } rows[] = {
        {"m-format5", 5, 8, qeiotBody()},
        {"m-cmdid6", 4, 6, qeiotBody()},
        {"m-junk", 4, 8, std::string("\xff\xff\xff", 3)},
        {"m-nocmds", 4, 9, ::common::QeiotCmd().SerializeAsString()},
        {"m-good", 4, 8, qeiotBody()},
    };
    for (const auto& r : rows) {
        QEMQPublish::Req req;
        req.set_msg_id(r.msgId);
        req.set_topic(FakeQemqBroker::NotifyTopic(kUser));
        req.set_format(r.format);
        req.set_cmdid(r.cmdid);
        req.set_msg_body(r.body);
        ASSERT_EQ(b->Publish(req), 1);
    }
    ASSERT_TRUE(b->WaitPublishAnswers(std::size(rows), 30s));
    std::vector<std::string> ids;
    for (const auto& a : b->PublishAnswers()) {
        ids.push_back(a.msg_id());
        EXPECT_TRUE(a.g_msgid().empty());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"m-format5", "m-cmdid6", "m-junk", "m-nocmds", "m-good"}));
    ASSERT_TRUE(waitUntil([&] { return !c.cb->Qeiot().empty(); }, 30s));
    c.qc->Stop();  // joins every publish task
    const auto got = c.cb->Qeiot();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, kUser);
    EXPECT_EQ(got[0].second,
              R"({"topic":"/qorv/2u/notify/mq-user","did":"dev-1","timestamp":1700000000123,"cid":5,)"
              R"("pint":[1,-2],"pfloat":[1.5],"pstr":["x"],"pbs":"AQI="})");
    EXPECT_EQ(c.cb->others.load(), 0);
    EXPECT_TRUE(logs.Has("m-junk"));
    for (const auto& l : logs.Lines()) EXPECT_EQ(l.msg.find(kPass), std::string::npos) << l.msg;
}

TEST(QEMQClient, TheBrokersDisconnectEndsItForGood) {
    auto b = startBroker({0}, 0);
    Client c(*b);
    c.qc->Start();
    ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 1; }, 30s));
    ASSERT_EQ(b->ForceDisconnect(5), 1);
    ASSERT_TRUE(waitUntil([&] { return c.closeCode.load() == 5; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return b->Peer().Live() == 0; }, 30s));
    c.qc->Stop();  // joins the run, which ended without dialling again
    EXPECT_EQ(b->Peer().Accepted(), 1);
    EXPECT_EQ(b->Connects().size(), 1u);
}

TEST(QEMQClient, ALostLinkComesBack) {
    auto b = startBroker({0}, 0);
    Client c(*b);
    c.qc->Start();
    ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 1; }, 30s));
    b->Peer().DropConnections();
    ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 2; }, 30s));
    EXPECT_EQ(b->Connects().size(), 2u);
    EXPECT_EQ(b->Peer().Accepted(), 2);
    c.qc->Stop();
}

TEST(QEMQClient, UdpIsTriedFirstThenTcp) {
    {
        auto b = startBroker({0}, 0, "udp");
        Client c(*b, {"udp", "tcp"});
        c.qc->Start();
        ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 1; }, 30s));
        c.qc->Stop();
    }
    {
        // Nothing answers udp on a tcp broker's port: the client goes on to tcp.
        auto b = startBroker({0}, 0, "tcp");
        Client c(*b, {"udp", "tcp"});
        c.qc->Start();
        ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 1; }, 30s));
        EXPECT_EQ(b->Connects().size(), 1u);
        c.qc->Stop();
    }
}

TEST(QEMQClient, StartAndStopTwice) {
    testsupport::LogCapture logs;
    {
        auto conf = uauser::NewConfig(nullptr);
        QEMQClient qc(conf);
        qc.Start();
        EXPECT_TRUE(logs.Has("qc.conf.iotgwAddr, 连接地址不能为空.", "warn"));
        EXPECT_EQ(qc.State(), 0);
    }
    auto b = startBroker({0}, 0);
    Client c(*b);
    c.qc->Start();
    EXPECT_EQ(c.qc->State(), 1);
    c.qc->Start();
    EXPECT_TRUE(logs.Has("不可重复调用.", "warn"));
    ASSERT_TRUE(waitUntil([&] { return b->Subscribes().size() == 1; }, 30s));
    c.qc->Stop();
    EXPECT_EQ(c.qc->State(), 0);
    EXPECT_EQ(logs.Count("QEMQClient.Stop(), not started"), 0);
    c.qc->Stop();
    EXPECT_EQ(logs.Count("QEMQClient.Stop(), not started", "debug"), 1);
    EXPECT_EQ(requestsOf(*b, fake_qemq_broker::kDisconnect), 1u);
    EXPECT_EQ(b->Connects().size(), 1u);
}

}  // namespace
}  // namespace pellwin::qemq
