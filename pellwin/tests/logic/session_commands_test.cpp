// ctest-labels: tsan
// The commands on the session rather than on one camera command: the A/V
// packets waiting for a polling client, the push client against the fake
// broker, and the connection figures of the caller's own connection.
#include <gtest/gtest.h>

#include "ConnGetConninfo.pb.h"
#include "GetAVQueue.pb.h"
#include "UAStartPush.pb.h"
#include "UAStopPush.pb.h"
#include "fake_qemq_broker.h"
#include "logic/lconngetconninfo.h"
#include "logic/lgetavqueue.h"
#include "logic/luastartpush.h"
#include "logic/luastoppush.h"
#include "logic_rig.h"
#include "support/log_capture.h"
#include "support/run_key.h"
#include "testsupport/wait.h"

namespace pellwin::logic::testing {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

GetAVQueue::Resp pollQueue(const std::string& sessionID) {
    GetAVQueue::Req req;
    req.set_session_id(sessionID);
    auto [reply, code, err] = LGetAVQueue(qorvtx::Context::Background(), nullptr, nullptr, req);
    EXPECT_EQ(code, kCodeOK);
    EXPECT_FALSE(err.has_value());
    return reply ? *reply : GetAVQueue::Resp();
}

uauser::CallAVPacket queued(int32_t seq, int32_t iframe) {
    uauser::CallAVPacket p;
    p.Did = "cam-q";
    p.Userid = "not-carried";
    p.AVIFrame = iframe;
    p.AVFormat = 78;
    p.AVChannel = 1;
    p.AVSeq = seq;
    p.Timestamp = 1700000000123;
    p.Source = 2;
    p.FileID = 77;
    p.Payload = Bytes{0x00, 0x01, 0xff};
    p.ExtData = Bytes{0x7f};
    p.ExtJSON = R"({"k":1})";
    return p;
}

TEST(LogicGetAVQueue, UnknownSessionAndEmptyQueueGiveNoPacket) {
    auto s = testsupport::AddSession("user-q", "sess-q-empty");
    for (const std::string id : {"sess-q-unknown", "sess-q-empty", ""}) {
        auto r = pollQueue(id);
        EXPECT_FALSE(r.exist()) << id;
        EXPECT_FALSE(r.has_av_packet()) << id;
    }
    global::SessionCache.Remove(s->SessionID);
}

TEST(LogicGetAVQueue, PacketsComeOutOldestFirstAndOnce) {
    auto s = testsupport::AddSession("user-q", "sess-q-two");
    s->AVQueue->PushBack(queued(1, 2));
    s->AVQueue->PushBack(queued(2, 0));

    auto first = pollQueue(s->SessionID);
    ASSERT_TRUE(first.exist());
    const auto& a = first.av_packet();
    EXPECT_EQ(a.av_seq(), 1);
    EXPECT_TRUE(a.iframe()) << "any positive marker is a key frame";
    EXPECT_EQ(a.did(), "cam-q");
    EXPECT_EQ(a.av_format(), 78);
    EXPECT_EQ(a.av_channel(), 1);
    EXPECT_EQ(a.timestamp_ms(), 1700000000123);
    EXPECT_EQ(a.source(), 2);
    EXPECT_EQ(a.file_id(), 77);
    EXPECT_EQ(a.payload(), std::string("\x00\x01\xff", 3));
    EXPECT_EQ(a.ext_data(), "\x7f");
    EXPECT_EQ(a.ext_json(), R"({"k":1})");

    auto second = pollQueue(s->SessionID);
    ASSERT_TRUE(second.exist());
    EXPECT_EQ(second.av_packet().av_seq(), 2);
    EXPECT_FALSE(second.av_packet().iframe());

    EXPECT_FALSE(pollQueue(s->SessionID).exist());
    EXPECT_EQ(s->AVQueue->Len(), 0u);
    global::SessionCache.Remove(s->SessionID);
}

// The push client against a broker on 127.0.0.1 over the first transport
// the client tries.
struct PushRig {
    std::unique_ptr<fake_qemq_broker::FakeQemqBroker> broker;
    global::SessionInfoPtr session;
    qorvtx::ContextPtr ctx;

    PushRig() {
        fake_qemq_broker::FakeQemqBroker::Config cfg;
        cfg.proto = "udp";
        cfg.key = testsupport::RunKey();
        cfg.account = "user-mq";
        cfg.password = "pw-user-mq";
        broker = std::make_unique<fake_qemq_broker::FakeQemqBroker>(cfg);
        std::string error;
        EXPECT_TRUE(broker->Start(error)) << error;
        session = testsupport::AddSession("user-mq", "sess-mq");
        session->UserConfig->iotgwAddr = "127.0.0.1";
        session->UserConfig->iotgwPort = broker->Port();
        ctx = RequestContext(session);
    }
    ~PushRig() {
        if (auto mq = session->TakeMqcli()) mq->Stop();
        global::SessionCache.Remove(session->SessionID);
        broker->Stop();
    }
    size_t disconnects() {
        size_t n = 0;
        for (const auto& f : broker->Peer().Frames())
            n += f.cmdId == fake_qemq_broker::kDisconnect && f.rpcType == packets::kRPCRequest;
        return n;
    }
    void start() {
        UAStartPush::Req req;
        req.set_session_id(session->SessionID);
        auto out = Invoke(&LUAStartPush, ctx, req);
        EXPECT_EQ(out.code, kCodeOK);
    }
    void stop() {
        UAStopPush::Req req;
        req.set_session_id(session->SessionID);
        auto out = Invoke(&LUAStopPush, ctx, req);
        EXPECT_EQ(out.code, kCodeOK);
    }
};

TEST(LogicPush, StartTwiceMakesOneClientAndStopTwiceStopsItOnce) {
    testsupport::LogCapture log;
    PushRig rig;
    rig.start();
    auto first = rig.session->Mqcli();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rig.broker->Subscribes().size() == 1; }, 30s));

    rig.start();
    EXPECT_EQ(rig.session->Mqcli(), first) << "the running client is kept";
    EXPECT_TRUE(log.Has("session_id: sess-mq, Push exist.", "debug"));

    rig.stop();
    EXPECT_EQ(rig.session->Mqcli(), nullptr);
    EXPECT_TRUE(log.Has("UAStopPush, sessionid: sess-mq, si.Mqcli.Stop().", "debug"));
    ASSERT_TRUE(waitUntil([&] { return rig.disconnects() == 1; }, 10s));

    rig.stop();
    EXPECT_TRUE(log.Has("session_id: sess-mq, not exist.", "debug"));
    EXPECT_EQ(rig.disconnects(), 1u);
    EXPECT_EQ(rig.broker->Connects().size(), 1u) << "one client, one broker session";
}

TEST(LogicPush, StopWithoutAStartChangesNothing) {
    testsupport::LogCapture log;
    PushRig rig;
    rig.stop();
    EXPECT_EQ(rig.session->Mqcli(), nullptr);
    EXPECT_TRUE(log.Has("session_id: sess-mq, not exist.", "debug"));
    EXPECT_TRUE(rig.broker->Connects().empty());
}

TEST(LogicPush, StartsAndStopsAtOnceLeaveAtMostOneClient) {
    PushRig rig;
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) callers.emplace_back([&, i] { i % 2 ? rig.stop() : rig.start(); });
    for (auto& t : callers) t.join();
    rig.stop();
    EXPECT_EQ(rig.session->Mqcli(), nullptr);
}

Outcome connInfo(const qorvtx::ContextPtr& ctx, const std::string& did) {
    ConnGetConninfo::Req req;
    req.set_did(did);
    return Invoke(&LConnGetConninfo, ctx, req);
}

TEST(LogicConnInfo, NoConnectionAnswersCodeOne) {
    auto s = testsupport::AddSession("user-ci", "sess-ci");
    auto out = connInfo(RequestContext(s), "cam-nobody");
    EXPECT_EQ(out.code, kCodeOK);
    EXPECT_EQ(out.reply, "code: 1");
    global::SessionCache.Remove(s->SessionID);
}

TEST(LogicConnInfo, OnlyTheCallersOwnConnectionIsReported) {
    LogicCamera cam("cam-ci");  // user-1's live LAN connection
    ASSERT_TRUE(waitUntil([&] { return cam.cam.link->GetConnInfo().ConnTimems > 0; }, 10s));

    auto own = connInfo(cam.ctx, cam.did);
    EXPECT_EQ(own.code, kCodeOK);
    EXPECT_EQ(own.reply.find("code:"), std::string::npos) << own.reply;
    EXPECT_NE(own.reply.find("timems:"), std::string::npos) << own.reply;

    // Another user naming the same camera sees nothing of user-1's link.
    auto other = testsupport::AddSession("user-2", "sess-ci-other");
    auto out = connInfo(RequestContext(other), cam.did);
    EXPECT_EQ(out.code, kCodeOK);
    EXPECT_EQ(out.reply, "code: 1");
    global::SessionCache.Remove(other->SessionID);
}

}  // namespace
}  // namespace pellwin::logic::testing
