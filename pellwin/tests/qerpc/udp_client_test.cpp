// The UDP client against the qerpc peer over udp on 127.0.0.1.
#include "qerpc/udpcliconn.h"

#include <gtest/gtest.h>

#include <set>

#include "held_route.h"
#include "qerpc/tcpcliconn.h"
#include "support/log_capture.h"
#include "udp_support.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;

std::string textOf(const InvokeAnswer& a) {
    return a.Message ? static_cast<const qerpctest::Resp&>(*a.Message).text() : std::string("<none>");
}

struct UdpClient : ::testing::Test {
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();
    ServicePtr svc = EchoService(kEcho, ctl);

    UDPCliConnPtr dial(uint16_t port, udpCliCallBack onConnect = nullptr) {
        auto c = DailUDP(AddrOf(port), svc, 3, std::move(onConnect));
        EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().text());
        return c.value();
    }
    // A client that has called once, so the peer knows where it is, and a
    // request of the peer pushed to it.
    UDPCliConnPtr dialAndPush(qerpc_peer::QerpcPeer& peer, uint64_t seq, const std::string& text) {
        auto c = dial(peer.Port());
        EXPECT_TRUE(c->Invoke(Context::Background(), kEcho, MakeReq("hi")).ok());
        qerpc_peer::Push p;
        p.cmdId = kEcho;
        p.seq = seq;
        p.payload = ToBytes(MakeReq(text).SerializeAsString());
        peer.Send(p);
        return c;
    }
};

TEST_F(UdpClient, InvokeTravelsAsOneDatagram) {
    auto peer = StartUdpPeer(false);
    std::atomic<int> connected{0};
    auto c = dial(peer->Port(), [&](const RPCCliConnPtr&) { connected.fetch_add(1); });
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("datagram"));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(textOf(a.value()), "datagram");
    // The peer records a datagram after its answer has left.
    ASSERT_TRUE(peer->WaitFrames([](const auto& f) { return !f.empty(); }, 30s));
    auto frames = peer->Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].datagram);
    EXPECT_EQ(AsText(frames[0].raw).substr(0, 2), "Qp");
    EXPECT_EQ(frames[0].encType, 3);
    EXPECT_EQ(frames[0].seq, a.value().Packet->CmdSeq);
    EXPECT_TRUE(WaitCount(connected, 1, 5s));
    EXPECT_EQ(c->Type(), "U");
    EXPECT_TRUE(c->Transport()->Current()->Connected());
}

TEST_F(UdpClient, GarbageIsSkippedAndTheAnswerAfterItCompletesInvoke) {
    auto peer = StartUdpPeer(false);
    peer->Script(kEcho, qerpc_peer::Reply{0, std::nullopt, 0, true});
    auto c = dial(peer->Port());
    std::thread answer([&] {
        ASSERT_TRUE(peer->WaitFrames([](const auto& f) { return !f.empty(); }, 5s));
        auto req = peer->Frames().front();
        peer->SendDatagram(ToBytes("not a frame at all"));
        peer->SendDatagram(ToBytes("Qp\xff\xff"));
        qerpc_peer::Push p;
        p.cmdId = kEcho;
        p.seq = req.seq;
        p.rpcType = packets::kRPCAnswer;
        p.payload = ToBytes(MakeReq("late but whole").SerializeAsString());
        peer->Send(p);
    });
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("ask"));
    answer.join();
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(textOf(a.value()), "late but whole");
}

TEST_F(UdpClient, ASilentPeerTimesOutAndTheClientStaysClosed) {
    auto peer = StartUdpPeer(false);
    peer->Script(kEcho, qerpc_peer::Reply{0, std::nullopt, 0, true});
    auto c = dial(peer->Port());
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("anyone?"));
    ASSERT_FALSE(a.ok());
    auto seq = peer->Frames().back().seq;
    EXPECT_EQ(a.error().text(), Sprintf("write cmdid: %d, seq: %d timeout: 3000", kEcho, seq));
    auto again = c->Invoke(Context::Background(), kEcho, MakeReq("still?"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text(), "connect status: 0, not Invoke");
    EXPECT_EQ(c->InvokeAsync(Context::Background(), kEcho, MakeReq("x")).error().text(),
              "connect status: 0, not Invoke");
}

TEST_F(UdpClient, TcpAndUdpClientsUsedAlternatelyNeverShareANumber) {
    auto udp = StartUdpPeer(false);
    qerpc_peer::QerpcPeer::Config tcfg;
    tcfg.key = testsupport::RunKey();
    qerpc_peer::QerpcPeer tcp(tcfg);
    std::string error;
    ASSERT_TRUE(tcp.Start(error)) << error;
    auto u = dial(udp->Port());
    auto t = Dail("tcp://" + AddrOf(tcp.Port()), {}, svc, 3s, nullptr).value();
    std::set<uint64_t> seen;
    uint64_t last = 0;
    for (int i = 0; i < 40; ++i) {
        RPCCliConn& c = i % 2 ? static_cast<RPCCliConn&>(*t) : static_cast<RPCCliConn&>(*u);
        auto a = c.Invoke(Context::Background(), kEcho, MakeReq("n"));
        ASSERT_TRUE(a.ok()) << a.error().text();
        uint64_t seq = a.value().Packet->CmdSeq;
        EXPECT_TRUE(seen.insert(seq).second) << seq;
        EXPECT_GT(seq, last);
        last = seq;
    }
    (void)t->Close();
}

TEST_F(UdpClient, AHeartbeatFromThePeerIsLoggedAndNotAnswered) {
    testsupport::LogCapture logs;
    auto peer = StartUdpPeer(false);
    auto c = dial(peer->Port());
    ASSERT_TRUE(c->Invoke(Context::Background(), kEcho, MakeReq("hello")).ok());
    peer->SendDatagram(ToBytes(std::string("Qp\x38\x00", 4)));
    ASSERT_TRUE(logs.WaitFor(AddrOf(peer->Port()) + ", HBPacket, MessageType: 3.", 5s, 1, "debug"));
    // Nothing went back before this marker.
    ASSERT_TRUE(c->Invoke(Context::Background(), kEcho, MakeReq("marker")).ok());
    // The peer records a request after it answered it.
    ASSERT_TRUE(peer->WaitFrames([](const std::vector<qerpc_peer::Frame>& f) { return f.size() >= 2; }, 5s));
    auto frames = peer->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].kind, packets::PacketKind::Cmd);
}

TEST_F(UdpClient, HandlersAnswerThroughTheClientItself) {
    auto peer = StartUdpPeer(false);
    auto c = dialAndPush(*peer, 77, "from the camera");
    ASSERT_TRUE(peer->WaitFrames(
        [](const auto& f) { return f.size() == 2 && f[1].rpcType == packets::kRPCAnswer && f[1].seq == 77; }, 5s));
    EXPECT_TRUE(peer->Frames()[1].datagram);
    EXPECT_EQ(ctl->reqs.load(), 1);
}

TEST_F(UdpClient, DroppingTheClientEndsTheRouteTaskItStarted) {
    HeldRoute held;
    held.HoldOn(*ctl);
    auto peer = StartUdpPeer(false);
    auto c = dialAndPush(*peer, 78, "held");
    ASSERT_TRUE(held.WaitStarted());
    // The running controller does not keep the client: the reference here
    // is the last one, and letting it go waits for the controller.
    EXPECT_EQ(c.use_count(), 1);
    c.reset();
    EXPECT_TRUE(held.finished.load());
    EXPECT_TRUE(held.sawClose.load());
}

TEST_F(UdpClient, DailToAnAddressThatDoesNotResolveReturnsTheError) {
    testsupport::LogCapture logs;
    auto c = DailUDP("nowhere", svc, 3, nullptr);
    ASSERT_FALSE(c.ok());
    EXPECT_TRUE(c.hasValue());
    EXPECT_EQ(c.error().text(), "address nowhere: missing port in address");
    EXPECT_TRUE(logs.Has("cli.Connect(), error: address nowhere: missing port in address.", "error"));
    EXPECT_EQ(c.value()->Invoke(Context::Background(), kEcho, MakeReq("x")).error().text(),
              "connect status: 0, not Invoke");
}

}  // namespace
}  // namespace pellwin::qerpc
