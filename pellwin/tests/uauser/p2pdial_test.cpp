// The P2P way against the fake P2P server and a camera of the qerpc peer in
// udp KCP mode on loopback: step one passes the directory's signature on,
// step three is answered and checked, the hole opens once the camera's own
// hole request arrives, and the close tells the camera and the server.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fake_p2p.h"
#include "lossy_relay.h"
#include "peer_proto.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc_peer.h"
#include "ravlink/ravlinkp2p/P2PHole.pb.h"
#include "ravlink/ravlinkp2p/P2PStepOne.pb.h"
#include "ravlink/ravlinkp2p/P2PStepThree.pb.h"
#include "ravlink/ravlinkp2p/ReportConn.pb.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "support/log_capture.h"
#include "support/run_key.h"
#include "testsupport/wait.h"
#include "p2p_rig.h"
#include "uauser/ravlink/p2pdial.h"

namespace pellwin::uauser {
namespace {

using namespace std::chrono_literals;

using testing::holeDatagram;
using testing::kEntrySign;
using testing::kSessionKey;
using testing::kSignedAt;
using testing::P2PRig;

TEST(P2PDial, StepsHoleKcpAndTheCloseReport) {
    P2PRig rig;
    auto joiner = rig.Join("cam-p2p");
    uint64_t code = 0;
    auto link = DialP2P(rig.Request("cam-p2p"), code);
    joiner.join();
    ASSERT_TRUE(link.ok()) << link.error().text();
    EXPECT_EQ(link.value().sessionKey, kSessionKey);

    const auto ones = qerpc_peer::Requests<P2PStepOne::Req>(rig.server.Peer().Frames(), fake_p2p::kStepOne);
    ASSERT_EQ(ones.size(), 1u);
    EXPECT_EQ(ones[0].remote_did(), "cam-p2p");
    EXPECT_EQ(ones[0].req_time(), kSignedAt);
    EXPECT_EQ(ones[0].sign_key(), kEntrySign);
    EXPECT_EQ(ones[0].is_retry(), 0u);
    EXPECT_EQ(ones[0].nat().upnp(), 0) << "the copy sent carries no mapping";
    EXPECT_EQ(ones[0].nat().nat_type(), 3);
    EXPECT_GT(ones[0].nat().local_port(), 0);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
        return !qerpc_peer::Requests<P2PStepThree::Resp>(rig.server.Peer().Frames(), fake_p2p::kStepThree, 1).empty();
    }));
    EXPECT_EQ(
        qerpc_peer::Requests<P2PStepThree::Resp>(rig.server.Peer().Frames(), fake_p2p::kStepThree, 1).at(0).session_key(),
        kSessionKey);
    const auto holes = qerpc_peer::Requests<P2PHole::Req>(rig.camera->Frames(), fake_p2p::kHole);
    ASSERT_FALSE(holes.empty());
    EXPECT_EQ(holes[0].hole_string(), kSessionKey);

    const auto starts = qerpc_peer::Requests<SyncConn::Req>(rig.camera->Frames(), SyncConn::kCmdID);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].sync_flag(), 1);
    for (const auto& f : rig.camera->Frames()) {
        if (f.cmdId == SyncConn::kCmdID) {
            EXPECT_FALSE(f.datagram) << "the session start goes through KCP";
        }
    }

    auto l = link.value();
    CloseP2P(l, "user-p2p", "pass-p2p", "cam-p2p", "127.0.0.1:" + std::to_string(rig.server.Port()));
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
        return qerpc_peer::Requests<SyncConn::Req>(rig.camera->Frames(), SyncConn::kCmdID).size() >= 2;
    }));
    EXPECT_EQ(qerpc_peer::Requests<SyncConn::Req>(rig.camera->Frames(), SyncConn::kCmdID).at(1).sync_flag(), -1);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
        return !qerpc_peer::Requests<ReportConn::Req>(rig.server.Peer().Frames(), fake_p2p::kReportConn).empty();
    }));
    const auto report = qerpc_peer::Requests<ReportConn::Req>(rig.server.Peer().Frames(), fake_p2p::kReportConn).at(0);
    EXPECT_EQ(report.conn_type(), 1);
    EXPECT_EQ(report.remote_did(), "cam-p2p");
    EXPECT_EQ(report.user_id(), "user-p2p");
    EXPECT_GT(report.create_time(), 0);
}

TEST(P2PDial, AStepThreeForAnotherDeviceIsIgnoredUntilTheTimeOut) {
    P2PRig rig;
    testsupport::LogCapture logs;
    auto req = rig.Request("cam-asked");
    req.stepThreeMs = 1500;
    std::thread joiner([&] { rig.server.SendStepThree("cam-other", "127.0.0.1", rig.camera->Port(), 5); });
    uint64_t code = 0;
    auto link = DialP2P(req, code);
    joiner.join();
    EXPECT_FALSE(link.ok());
    EXPECT_NE(code, 0u);
    EXPECT_TRUE(logs.Has("not the one asked for"));
    EXPECT_FALSE(rig.CameraHeardHole()) << "no hole toward a device nobody asked for";
}

TEST(P2PDial, CallsAndAStreamArriveWholeThroughALossyPath) {
    P2PRig rig;
    udp_lossy_relay::LossyRelay::Config rc;
    rc.target = rig.camera->Port();
    rc.loss = 0.10;
    rc.seed = 107;
    udp_lossy_relay::LossyRelay lossy(rc);
    std::string error;
    ASSERT_TRUE(lossy.Start(error)) << error;
    std::atomic<bool> up{false};
    auto joiner = rig.Join("cam-lossy", lossy.Port(), &up);
    uint64_t code = 0;
    auto link = DialP2P(rig.Request("cam-lossy"), code);
    up.store(true);
    joiner.join();
    ASSERT_TRUE(link.ok()) << link.error().text();
    auto conn = link.value().conn;

    std::mutex mu;
    std::condition_variable arrived;
    std::vector<Bytes> stream;
    conn->SetCustomerCB([&](packets::CustomerPacket& p, const qerpc::RPCConnPtr&) -> Status {
        {
            std::lock_guard<std::mutex> l(mu);
            stream.push_back(p.Payload);
        }
        arrived.notify_all();
        return Ok();
    });
    // Each answer is awaited as long as the test may run.
    conn->SyncWriteTimeoutMs = 300'000;
    SyncConn::Req ask;
    ask.set_sync_flag(1);
    for (int i = 0; i < 200; ++i) {
        auto r = SyncConn::NewSyncConnClient(conn).QECall(Context::Background(), ask);
        ASSERT_TRUE(r.ok()) << i << ": " << r.error().text();
        EXPECT_EQ(r.value().resp->sync_flag(), 1);
    }
    EXPECT_EQ(qerpc_peer::Requests<SyncConn::Req>(rig.camera->Frames(), SyncConn::kCmdID).size(), 201u);

    constexpr uint32_t kFrames = 80;
    constexpr size_t kSize = 64 * 1024;  // 5 MiB in all
    auto numbered = [](uint32_t index) {
        Bytes b(kSize);
        for (size_t i = 0; i < kSize; ++i) b[i] = static_cast<uint8_t>((index * 131 + i * 7) & 0xFF);
        return b;
    };
    for (uint32_t i = 0; i < kFrames; ++i) {
        packets::CustomerPacket p;
        p.protoType = packets::kProtoStream;
        p.Payload = numbered(i);
        auto frame = p.Pack();
        ASSERT_TRUE(frame.ok());
        rig.camera->SendFrame(frame.value());
    }
    {
        std::unique_lock<std::mutex> l(mu);
        arrived.wait(l, [&] { return stream.size() >= kFrames; });
    }
    for (uint32_t i = 0; i < kFrames; ++i) EXPECT_EQ(stream[i], numbered(i)) << i;
    EXPECT_GT(lossy.GetStats().dropped, 0u);
    auto l = link.value();
    CloseP2P(l, "user-p2p", "pass-p2p", "cam-lossy", "");
    lossy.Stop();
}

TEST(P2PDial, NoServerFailsWithACode) {
    P2PRig rig;
    auto req = rig.Request("cam-none");
    req.info.mutable_p2p()->clear_ports();
    uint64_t code = 0;
    EXPECT_FALSE(DialP2P(req, code).ok());
    EXPECT_EQ(code, 1u);
}

}  // namespace
}  // namespace pellwin::uauser
