// The P2P face of the RPC UDP server: connections of undialled peers,
// connections toward given addresses and their receive loop.
#include <gtest/gtest.h>

#include <thread>

#include "kcp_support.h"
#include "qerpc/p2prudp.h"
#include "qerpc/rpcudpserver.h"
#include "support/log_capture.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;

constexpr uint64_t kStepThree = 104;

struct P2PServer : ::testing::Test {
    testsupport::LogCapture logs;
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();
    RPCUDPServerPtr srv = NewRPCUDPServer("127.0.0.1", 0, -1).value();
    std::thread serving;

    void SetUp() override {
        srv->Service = EchoService(kEcho, ctl);
        srv->Service->RegisterService(testsupport::EchoDesc(kStepThree, "P2PStepThree"), ctl);
    }
    void serveP2P() {
        serving = std::thread([this] { srv->ServeP2P(); });
    }
    ~P2PServer() override {
        srv->Stop();
        if (serving.joinable()) serving.join();
    }
    uint16_t Port() const { return srv->UDPServer->LocalEndpoint().port(); }
};

TEST_F(P2PServer, AnUndialledPeerReachesOnlyTheCommandsMeantForIt) {
    serveP2P();
    RawUdp stranger;
    ASSERT_TRUE(stranger.SendTo(Port(), DatagramRequest(kEcho, 1, MakeReq("let me in"))));
    ASSERT_TRUE(logs.WaitFor(stranger.Name() + ", cmdid: 10 from an undialled address, dropped.", 5s, 1, "debug"));
    ASSERT_TRUE(stranger.SendTo(Port(), DatagramRequest(kStepThree, 2, MakeReq("step three"))));
    bool got = false;
    EXPECT_EQ(AnswerText(stranger.Recv(5s, &got)), "step three");
    EXPECT_EQ(ctl->reqs.load(), 1);
    EXPECT_TRUE(logs.Has("Accept, lAddr: 127.0.0.1:" + std::to_string(Port()) + ", rAddr: " + stranger.Name() + ".",
                         "debug"));
}

TEST_F(P2PServer, ADialledPeerReachesEveryCommand) {
    RawUdp camera;
    auto c = srv->GetP2PConn(camera.Name(), 0);
    ASSERT_TRUE(c.ok()) << c.error().text();
    ASSERT_TRUE(camera.SendTo(Port(), DatagramRequest(kEcho, 3, MakeReq("dialled"))));
    bool got = false;
    EXPECT_EQ(AnswerText(camera.Recv(5s, &got)), "dialled");
    EXPECT_EQ(c.value()->RudpBufMaxSize(), 65535);
}

TEST_F(P2PServer, GetP2PConnFailsOnAnAddressThatDoesNotResolve) {
    auto c = srv->GetP2PConn("10.0.0.1", 0);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().text(), "address 10.0.0.1: missing port in address");
}

TEST_F(P2PServer, MalformedQpDatagramsAreSkippedInAndOutOfKcpMode) {
    RawUdp camera;
    auto c = srv->GetP2PConn(camera.Name(), 0).value();
    std::atomic<int> beats{0};
    c->SetHBCB([&](packets::HBPacket&, const RPCConnPtr&) -> Status {
        beats.fetch_add(1);
        return Ok();
    });
    for (bool kcp : {false, true}) {
        if (kcp) c->KCPStart(121, KcpSetting{});
        int before = logs.Count("packets.ReadUDPPacket(), error:");
        ASSERT_TRUE(camera.SendTo(Port(), "Qp"));
        ASSERT_TRUE(camera.SendTo(Port(), "Qp\xff\x01z"));
        ASSERT_TRUE(camera.SendTo(Port(), std::string("Qp\x38\x00", 4)));
        ASSERT_TRUE(WaitCount(beats, kcp ? 2 : 1, 5s));
        EXPECT_EQ(beats.load(), kcp ? 2 : 1);
        EXPECT_EQ(logs.Count("packets.ReadUDPPacket(), error:", "error"), before + 2);
        EXPECT_FALSE(c->IsClose());
    }
    EXPECT_EQ(srv->Count(), 1);
}

TEST_F(P2PServer, EndOfDataOutsideKcpModeEndsOnlyTheConnection) {
    RawUdp camera;
    auto c = srv->GetP2PConn(camera.Name(), 0).value();
    ASSERT_TRUE(camera.SendTo(Port(), ""));
    ASSERT_TRUE(logs.WaitFor(camera.Name() + ", handleRUDPConnect, UDP Close.", 5s, 1, "info"));
    EXPECT_TRUE(c->IsClose());
    EXPECT_FALSE(srv->Ctx()->Done());
    EXPECT_FALSE(logs.Has("P2PUDPServer Stop."));
}

TEST_F(P2PServer, EndOfDataInKcpModeStopsTheServer) {
    RawUdp camera;
    auto c = srv->GetP2PConn(camera.Name(), 0).value();
    c->KCPStart(121, KcpSetting{});
    ASSERT_TRUE(camera.SendTo(Port(), ""));
    ASSERT_TRUE(logs.WaitFor("P2PUDPServer Stop.", 5s, 1, "info"));
    EXPECT_TRUE(srv->Ctx()->Done());
    ASSERT_TRUE(waitUntil([&] { return srv->Count() == 0; }, 60s));
}

TEST_F(P2PServer, KcpFromTheCameraIsRoutedInStreamOrder) {
    RawUdp camera;
    auto c = srv->GetP2PConn(camera.Name(), 0).value();
    std::mutex mu;
    std::vector<std::string> seen;
    c->SetCustomerCB([&](packets::CustomerPacket& p, const RPCConnPtr&) -> Status {
        std::lock_guard<std::mutex> l(mu);
        seen.push_back(AsText(p.Payload));
        return Ok();
    });
    c->KCPStart(121, KcpSetting{});
    CameraKcp cam;
    for (int i = 0; i < 10; ++i)
        for (auto& s : cam.Segments(CustomerFrame(ToBytes("m" + std::to_string(i)))))
            ASSERT_TRUE(camera.SendTo(Port(), AsText(s)));
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard<std::mutex> l(mu);
            return seen.size() == 10;
        },
        5s));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], "m" + std::to_string(i));
}

TEST(NewP2PRudp, RaisesTheBufferSizeTo65535AndKeepsLargerOnes) {
    RawUdp server;
    struct Row {
        int asked, kept;
    };
    for (Row row : {Row{1000, 65535}, Row{524280, 524280}}) {
        auto made = NewP2PRudp(server.Name(), nullptr, row.asked, false);
        ASSERT_TRUE(made.ok()) << made.error().text();
        auto& [pr, p2pSrv] = made.value();
        EXPECT_EQ(pr->MaxBufSize(), row.kept);
        EXPECT_EQ(p2pSrv->RudpBufMaxSize(), row.kept);
        EXPECT_EQ(pr->Server(), nullptr);
        EXPECT_EQ(p2pSrv->RemoteAddr(), server.Name());
        auto bad = pr->MakeP2pHoleConn("not-an-address");
        ASSERT_FALSE(bad.ok());
        EXPECT_EQ(bad.error().text(), "net.ResolveUDPAddr(), address not-an-address: missing port in address");
    }
}

}  // namespace
}  // namespace pellwin::qerpc
