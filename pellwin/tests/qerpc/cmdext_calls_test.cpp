// The command-extension calls of both clients against the qerpc peer.
#include <gtest/gtest.h>

#include "qerpc/packets/defaultkey.h"
#include "qerpc/tcpcliconn.h"
#include "qerpc/udpcliconn.h"
#include "udp_support.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;

CmdExtPtr traceExt() {
    auto ext = std::make_shared<cmdext::QERpcExt>();
    ext->set_traceid("trace-4242");
    ext->mutable_token()->set_uid("user-7");
    ext->add_arg_ints(3);
    return ext;
}

// A request too large to pack: the write fails before anything is sent.
qerpctest::Req oversize() {
    auto r = MakeReq("big");
    r.set_blob(std::string(packets::kBodyLimit + 1, 'x'));
    return r;
}

std::unique_ptr<qerpc_peer::QerpcPeer> tcpPeer() {
    qerpc_peer::QerpcPeer::Config cfg;
    cfg.key = testsupport::RunKey();
    auto p = std::make_unique<qerpc_peer::QerpcPeer>(cfg);
    std::string error;
    EXPECT_TRUE(p->Start(error)) << error;
    return p;
}

// The frame that Invoke writes for this request under the frame's own number.
Bytes plainFrame(const qerpc_peer::Frame& f, uint8_t protoType) {
    qerpc_peer::Push p;
    p.cmdId = f.cmdId;
    p.seq = f.seq;
    p.payload = f.payload;
    p.encType = f.encType;
    return qerpc_peer::CmdFrame(p, testsupport::RunKey(), protoType);
}

struct Ends : ::testing::Test {
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();
    ServicePtr svc = EchoService(kEcho, ctl);
    std::unique_ptr<qerpc_peer::QerpcPeer> tcp = tcpPeer();
    std::unique_ptr<qerpc_peer::QerpcPeer> udp = StartUdpPeer(false);
    TCPCliConnPtr t = Dail("tcp://" + AddrOf(tcp->Port()), {}, svc, 3s, nullptr).value();
    UDPCliConnPtr u = DailUDP(AddrOf(udp->Port()), svc, 3, nullptr).value();

    ~Ends() override { (void)t->Close(); }
};

TEST_F(Ends, WithoutAnExtensionTheBytesAreThoseOfInvoke) {
    struct Row {
        RPCCliConn* conn;
        qerpc_peer::QerpcPeer* peer;
        uint8_t protoType;
    };
    for (const Row& row : {Row{t.get(), tcp.get(), packets::kProtoStream}, Row{u.get(), udp.get(), packets::kProtoDatagram}}) {
        ASSERT_TRUE(row.conn->Invoke(Context::Background(), kEcho, MakeReq("same")).ok());
        ASSERT_TRUE(row.conn->InvokeWithCmdExt(Context::Background(), kEcho, MakeReq("same"), nullptr).ok());
        // The peer may record a frame after its answer has left.
        ASSERT_TRUE(row.peer->WaitFrames([](const auto& f) { return f.size() >= 2; }, 30s));
        auto frames = row.peer->Frames();
        ASSERT_EQ(frames.size(), 2u);
        for (const auto& f : frames) {
            EXPECT_EQ(f.flag, packets::kFlagPlain);
            EXPECT_FALSE(f.ext.has_value());
            EXPECT_EQ(f.raw, plainFrame(f, row.protoType));
        }
        EXPECT_EQ(frames[0].payload, frames[1].payload);
    }
}

TEST_F(Ends, WithAnExtensionThePeerDecodesTraceAndToken) {
    for (RPCCliConn* conn : {static_cast<RPCCliConn*>(t.get()), static_cast<RPCCliConn*>(u.get())}) {
        auto a = conn->InvokeWithCmdExt(Context::Background(), kEcho, MakeReq("traced"), traceExt());
        ASSERT_TRUE(a.ok()) << a.error().text();
        ASSERT_TRUE(conn->InvokeAsyncWithCmdExt(Context::Background(), kEcho, MakeReq("async"), traceExt()).ok());
    }
    for (auto* peer : {tcp.get(), udp.get()}) {
        ASSERT_TRUE(peer->WaitFrames([](const auto& f) { return f.size() >= 2; }, 30s));
        for (const auto& f : peer->Frames()) {
            if (f.rpcType != packets::kRPCRequest) continue;
            EXPECT_EQ(f.flag, packets::kFlagExt);
            ASSERT_TRUE(f.ext.has_value());
            EXPECT_EQ(f.ext->traceid(), "trace-4242");
            EXPECT_EQ(f.ext->token().uid(), "user-7");
        }
    }
}

TEST_F(Ends, TcpExtensionCallsKeepTheLinkOnAWriteFailureAndCloseItOnATimeout) {
    auto w = t->InvokeWithCmdExt(Context::Background(), kEcho, oversize(), traceExt());
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(t->GetState().value(), qetcp::kStateOpen);
    // The plain call closes on the same failure.
    ASSERT_FALSE(t->Invoke(Context::Background(), kEcho, oversize()).ok());
    EXPECT_EQ(t->GetState().value(), qetcp::kStateClosed);
    ASSERT_TRUE(waitUntil([&] { return t->GetState().ok() && t->GetState().value() == qetcp::kStateOpen; }, 10s));
    tcp->Script(kEcho, qerpc_peer::Reply{0, std::nullopt, 0, true});
    t->SyncWriteTimeoutMs = 300;
    auto late = t->InvokeWithCmdExt(Context::Background(), kEcho, MakeReq("silence"), nullptr);
    ASSERT_FALSE(late.ok());
    EXPECT_NE(late.error().text().find("timeout(300ms)"), std::string::npos) << late.error().text();
    EXPECT_NE(t->GetState().ok() ? t->GetState().value() : 0u, qetcp::kStateOpen);
}

TEST_F(Ends, UdpExtensionCallsCloseNeitherOnAWriteFailureNorOnATimeout) {
    ASSERT_FALSE(u->InvokeWithCmdExt(Context::Background(), kEcho, oversize(), traceExt()).ok());
    EXPECT_EQ(u->GetState().value(), qetcp::kStateOpen);
    udp->Script(kEcho, qerpc_peer::Reply{0, std::nullopt, 0, true});
    u->SyncWriteTimeoutMs = 300;
    auto late = u->InvokeWithCmdExt(Context::Background(), kEcho, MakeReq("silence"), traceExt());
    ASSERT_FALSE(late.ok());
    EXPECT_NE(late.error().text().find("timeout: 300"), std::string::npos);
    EXPECT_EQ(u->GetState().value(), qetcp::kStateOpen);
    // The plain call closes on the same time-out.
    ASSERT_FALSE(u->Invoke(Context::Background(), kEcho, MakeReq("silence")).ok());
    EXPECT_EQ(u->GetState().value(), qetcp::kStateClosed);
}

TEST_F(Ends, InvokeCmdTravelsUnderATransportNumberAndReturnsTheCallersNumber) {
    packets::CmdPacket pkt;
    pkt.protoType = packets::kProtoStream;
    pkt.MessageType = packets::kTypePBBin;
    pkt.Flag = packets::kFlagPlain;
    pkt.AutoCrypt = true;
    pkt.Key = packets::DefaultKey();
    pkt.CmdID = kEcho;
    pkt.CmdSeq = 4711;
    pkt.EncType = 3;
    pkt.Payload = ToBytes(MakeReq("passed on").SerializeAsString());
    auto a = t->InvokeCmd(Context::Background(), pkt, traceExt());
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value()->CmdSeq, 4711u);
    ASSERT_TRUE(tcp->WaitFrames([](const auto& frames) { return !frames.empty(); }, 30s));
    auto f = tcp->Frames().back();
    EXPECT_NE(f.seq, 4711u);
    EXPECT_GE(f.seq, 1u);
    EXPECT_LE(f.seq, 65535u);
    EXPECT_EQ(pkt.CmdSeq, f.seq);
    EXPECT_EQ(f.flag, packets::kFlagExt);
    qerpctest::Resp resp;
    ASSERT_TRUE(resp.ParseFromArray(a.value()->Payload.data(), static_cast<int>(a.value()->Payload.size())));
    EXPECT_EQ(resp.text(), "passed on");
}

TEST_F(Ends, AnInvokeAdvEntryTakesEveryAnswerOfItsNumberUntilDeleted) {
    udp->Script(kEcho, qerpc_peer::Reply{0, std::nullopt, 0, true});
    auto answers = std::make_shared<ReplyQueue>(8);
    auto seq = u->InvokeAdvWithCmdExt(Context::Background(), kEcho, MakeReq("watch"), answers, nullptr);
    ASSERT_TRUE(seq.ok()) << seq.error().text();
    ASSERT_TRUE(udp->WaitFrames([](const auto& f) { return !f.empty(); }, 5s));
    qerpc_peer::Push p;
    p.cmdId = kEcho;
    p.seq = seq.value();
    p.rpcType = packets::kRPCAnswer;
    p.payload = ToBytes(MakeReq("one").SerializeAsString());
    udp->Send(p);
    udp->Send(p);
    CmdPacketPtr got;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(answers->RecvFor(5s, got), RecvStatus::Ok) << i;
    EXPECT_EQ(got->CmdSeq, seq.value());
    u->DeleteAndClose(seq.value());
    EXPECT_EQ(answers->RecvFor(0ms, got), RecvStatus::Closed);
    // With the entry gone an answer reaches the controller.
    udp->Send(p);
    ASSERT_TRUE(testsupport::WaitResps(*ctl, 1, 5s));

    auto second = std::make_shared<ReplyQueue>(2);
    ASSERT_TRUE(u->InvokeAdvWithCmdExt(Context::Background(), kEcho, MakeReq("closing"), second, traceExt()).ok());
    ASSERT_TRUE(u->Close().ok());
    EXPECT_EQ(second->RecvFor(1s, got), RecvStatus::Closed);
}

}  // namespace
}  // namespace pellwin::qerpc
