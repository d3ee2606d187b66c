// Hole punching and KCP mode end to end: the agent's side against the fake
// P2P server and a camera in KCP mode behind a relay that loses a tenth of
// the datagrams each way.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "fake_p2p.h"
#include "fake_p2p_wire.pb.h"
#include "kcp_support.h"
#include "lossy_relay.h"
#include "qerpc/p2prudp.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using ostrel::testsupport::waitUntil;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;

// A loaded machine only makes a wait longer: the bound guards against a hang.
constexpr auto kHang = 60s;

struct P2PRelay : ::testing::Test {
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();
    ServicePtr svc = EchoService(kEcho, ctl);
    fake_p2p::FakeP2P fake{fake_p2p::FakeP2P::Config{testsupport::RunKey(), "session-0123456789", 120s}};
    std::unique_ptr<qerpc_peer::QerpcPeer> camera = StartUdpPeer(true);
    std::unique_ptr<udp_lossy_relay::LossyRelay> relay;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(fake.Start(error)) << error;
        udp_lossy_relay::LossyRelay::Config rc;
        rc.target = camera->Port();
        rc.loss = 0.10;
        rc.seed = 48;
        relay = std::make_unique<udp_lossy_relay::LossyRelay>(rc);
        ASSERT_TRUE(relay->Start(error)) << error;
    }
};

TEST_F(P2PRelay, HolePunchedKcpCarriesCallsAndAStreamWhole) {
    // Before the connection, so that they outlive its callbacks.
    std::mutex mu;
    std::condition_variable arrived;
    int beats = 0;
    std::vector<Bytes> stream;

    auto made = NewP2PRudp(AddrOf(fake.Port()), svc, 65535, true);
    ASSERT_TRUE(made.ok()) << made.error().text();
    auto [pr, p2pSrv] = made.value();
    EXPECT_EQ(pr->LAddr().address().to_string(), "127.0.0.1");
    ASSERT_NE(pr->Server(), nullptr);

    // Step one tells the agent the address the server saw: its own socket.
    fakep2p::StepOneReq one;
    one.set_remote_did("camera-1");
    auto a = p2pSrv->Invoke(Context::Background(), fake_p2p::kStepOne, one);
    ASSERT_TRUE(a.hasValue()) << a.error().text();
    fakep2p::StepOneResp resp;
    const Bytes& body = a.value().Packet->Payload;
    ASSERT_TRUE(resp.ParseFromArray(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(resp.outside_port(), pr->LAddr().port());
    EXPECT_EQ(resp.session_key(), "session-0123456789");

    auto hole = pr->MakeP2pHoleConn(AddrOf(relay->Port()));
    ASSERT_TRUE(hole.ok()) << hole.error().text();
    auto c = hole.value();
    EXPECT_EQ(c, pr->P2Pucc());

    // p2pSrv reads no more but still sends.
    ASSERT_TRUE(fake.SendStepThree("camera-1", "127.0.0.1", relay->Port(), 5));
    auto srvConn = p2pSrv->Transport()->Current();
    ASSERT_TRUE(waitUntil([&] { return srvConn->Queued() == 1; }, kHang));
    fakep2p::ReportConnReq report;
    report.set_conn_type(1);
    ASSERT_TRUE(p2pSrv->InvokeAsync(Context::Background(), fake_p2p::kReportConn, report).ok());
    ASSERT_TRUE(waitUntil([&] { return !fake.SeenFrom(fake_p2p::kReportConn).empty(); }, kHang));
    EXPECT_EQ(fake.SeenFrom(fake_p2p::kReportConn), AddrOf(pr->LAddr().port()));

    c->SetHBCB([&](packets::HBPacket&, const RPCConnPtr&) -> Status {
        {
            std::lock_guard<std::mutex> l(mu);
            ++beats;
        }
        arrived.notify_all();
        return Ok();
    });
    c->SetCustomerCB([&](packets::CustomerPacket& p, const RPCConnPtr&) -> Status {
        {
            std::lock_guard<std::mutex> l(mu);
            stream.push_back(p.Payload);
        }
        arrived.notify_all();
        return Ok();
    });
    // Each answer is awaited as long as the test may run, the way the waits
    // on state are.
    c->SyncWriteTimeoutMs = 300'000;
    c->KCPStart(121, KcpSetting{});
    for (int i = 0; i < 200; ++i) {
        std::string text = "call " + std::to_string(i);
        auto r = c->Invoke(Context::Background(), kEcho, MakeReq(text));
        ASSERT_TRUE(r.ok()) << i << ": " << r.error().text();
        EXPECT_EQ(static_cast<const qerpctest::Resp&>(*r.value().Message).text(), text);
    }
    auto calls = camera->Frames();
    ASSERT_EQ(calls.size(), 200u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_FALSE(calls[i].datagram);
        qerpctest::Req req;
        ASSERT_TRUE(req.ParseFromArray(calls[i].payload.data(), static_cast<int>(calls[i].payload.size())));
        EXPECT_EQ(req.text(), "call " + std::to_string(i));
    }

    // The camera's plain "Qp" heartbeat on the same socket; the relay may
    // lose any one of them, so one goes out again until one arrives (pacing:
    // one each 200 ms at most).
    ASSERT_TRUE(waitUntil(
        [&] {
            camera->SendDatagram(ToBytes(std::string("Qp\x38\x00", 4)));
            std::unique_lock<std::mutex> l(mu);
            return arrived.wait_for(l, 200ms, [&] { return beats > 0; });
        },
        kHang));

    constexpr uint32_t kFrames = 80;
    constexpr size_t kSize = 64 * 1024;  // 5 MiB in all
    for (uint32_t i = 0; i < kFrames; ++i) camera->SendFrame(CustomerFrame(Numbered(i, kSize)));
    {
        std::unique_lock<std::mutex> l(mu);
        ASSERT_TRUE(arrived.wait_for(l, kHang, [&] { return stream.size() >= kFrames; }));
    }
    ASSERT_EQ(stream.size(), kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) EXPECT_EQ(stream[i], Numbered(i, kSize)) << i;
    auto st = relay->GetStats();
    EXPECT_GT(st.dropped, 0u);
}

}  // namespace
}  // namespace pellwin::qerpc
