// The KCP mode of UDP client connections: the setting, the demultiplexing
// of one socket, the stream ring and its read time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "kcp_support.h"
#include "support/log_capture.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;

struct SetRow {
    const char* name;
    KcpSetting set;
    uint32_t sndWnd, rcvWnd, interval, mtu, mss;
    int32_t minRto;
};

// After KCPStart with the default setting (windows 1024, interval 10,
// MTU 1300, nodelay 1), one more KCPSet.
const KcpSetting kDefault{};
KcpSetting with(std::function<void(KcpSetting&)> edit) {
    KcpSetting s = kDefault;
    edit(s);
    return s;
}

class KCPSetTable : public ::testing::TestWithParam<SetRow> {};

TEST_P(KCPSetTable, AppliesEachField) {
    const SetRow& row = GetParam();
    OnSocket sock;
    RawUdp camera;
    auto c = sock.Toward(camera.Port(), nullptr);
    KcpSetting first = kDefault;
    first.Sndwnd = first.Rcvwnd = 256;
    first.Interval = 20;
    c->KCPStart(121, first);
    c->KCPSet(row.set);
    auto* k = c->Kcp()->Block();
    EXPECT_EQ(k->conv, 121u);
    EXPECT_EQ(k->snd_wnd, row.sndWnd);
    EXPECT_EQ(k->rcv_wnd, row.rcvWnd);
    EXPECT_EQ(k->interval, row.interval);
    EXPECT_EQ(k->mtu, row.mtu);
    EXPECT_EQ(k->mss, row.mss);
    EXPECT_EQ(k->rx_minrto, row.minRto);
    EXPECT_TRUE(c->RUDP());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KCPSetTable,
    ::testing::Values(
        SetRow{"defaults", kDefault, 1024, 1024, 10, 1300, 1276, 30},
        SetRow{"rcvwnd32", with([](KcpSetting& s) { s.Rcvwnd = 32; }), 256, 256, 10, 1300, 1276, 30},
        SetRow{"interval1", with([](KcpSetting& s) { s.Interval = 1; }), 1024, 1024, 10, 1300, 1276, 30},
        SetRow{"interval9000", with([](KcpSetting& s) { s.Interval = 9000; }), 1024, 1024, 5000, 1300, 1276, 30},
        SetRow{"intervalNone", with([](KcpSetting& s) { s.Interval = -1; }), 1024, 1024, 20, 1300, 1276, 30},
        SetRow{"mtu512", with([](KcpSetting& s) { s.Mtu = 512; }), 1024, 1024, 10, 1300, 1276, 30},
        SetRow{"mtu1500", with([](KcpSetting& s) { s.Mtu = 1500; }), 1024, 1024, 10, 1300, 1276, 30},
        SetRow{"mtu513", with([](KcpSetting& s) { s.Mtu = 513; }), 1024, 1024, 10, 513, 489, 30},
        SetRow{"nodelay0", with([](KcpSetting& s) { s.Nodelay = 0; }), 1024, 1024, 10, 1300, 1276, 100},
        SetRow{"nodelay2", with([](KcpSetting& s) { s.Nodelay = 2; }), 1024, 1024, 10, 1300, 1276, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KCPSet, WithoutAControlBlockChangesNothing) {
    OnSocket sock;
    RawUdp camera;
    auto c = sock.Toward(camera.Port(), nullptr);
    c->KCPSet(kDefault);
    c->SetRUDP(true);
    EXPECT_EQ(c->Kcp(), nullptr);
    EXPECT_FALSE(c->RUDP());
}

TEST(MakeUDPCliConn, RaisesTheMessageBufferTo65535) {
    OnSocket sock;
    RawUdp camera;
    EXPECT_EQ(sock.Toward(camera.Port(), nullptr, 1000)->RudpBufMaxSize(), 65535);
    EXPECT_EQ(sock.Toward(camera.Port(), nullptr, 524280)->RudpBufMaxSize(), 524280);
}

struct Demux : ::testing::Test {
    testsupport::LogCapture logs;
    OnSocket sock;
    RawUdp camera;
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();
    UDPCliConnPtr c = sock.Toward(camera.Port(), EchoService(kEcho, ctl));
    std::mutex mu;
    std::vector<Bytes> customer;
    std::atomic<int> beats{0};

    void SetUp() override {
        c->SetCustomerCB([this](packets::CustomerPacket& p, const RPCConnPtr&) -> Status {
            std::lock_guard<std::mutex> l(mu);
            customer.push_back(p.Payload);
            return Ok();
        });
        c->SetHBCB([this](packets::HBPacket&, const RPCConnPtr&) -> Status {
            beats.fetch_add(1);
            return Ok();
        });
    }
    size_t customers() {
        std::lock_guard<std::mutex> l(mu);
        return customer.size();
    }
    void feed(const Bytes& d) { c->Demux(d.data(), d.size(), false); }
};

TEST_F(Demux, InKcpModeQpIsPlainAndEverythingElseIsKcp) {
    c->KCPStart(121, kDefault);
    feed(ToBytes(std::string("Qp\x38\x00", 4)));
    EXPECT_EQ(beats.load(), 1);
    CameraKcp cam;
    auto segs = cam.Segments(CustomerFrame(ToBytes("over kcp")));
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(HexEncode(Bytes(segs[0].begin(), segs[0].begin() + 4)), "79000000");
    for (auto& s : segs) feed(s);
    ASSERT_TRUE(waitUntil([&] { return customers() == 1; }, 60s));
    EXPECT_EQ(AsText(customer[0]), "over kcp");
    EXPECT_EQ(logs.Count("not support:"), 0);
}

TEST_F(Demux, OutsideKcpModeOtherDatagramsAreLoggedAndDropped) {
    CameraKcp cam;
    auto segs = cam.Segments(CustomerFrame(ToBytes("x")));
    feed(segs[0]);
    EXPECT_TRUE(logs.Has("not support: 79000000", "warn"));
    EXPECT_EQ(customers(), 0u);
}

TEST_F(Demux, AMalformedQpDatagramIsLoggedAndTheNextOneHandled) {
    for (bool kcp : {false, true}) {
        if (kcp) c->KCPStart(121, kDefault);
        int before = logs.Count("packets.ReadUDPPacket(), error:");
        feed(ToBytes("Qp"));
        feed(ToBytes("Qp\xff\x01z"));
        EXPECT_EQ(logs.Count("packets.ReadUDPPacket(), error:", "error"), before + 2);
        int b = beats.load();
        feed(ToBytes(std::string("Qp\x38\x00", 4)));
        EXPECT_EQ(beats.load(), b + 1);
    }
}

TEST_F(Demux, SegmentsKcpRefusesChangeNothing) {
    c->KCPStart(122, kDefault);
    CameraKcp cam(121);  // another conversation
    for (auto& s : cam.Segments(CustomerFrame(ToBytes("foreign")))) feed(s);
    feed(ToBytes(std::string("\x7a\x00\x00\x00short", 9)));
    EXPECT_EQ(c->Kcp()->Block()->rcv_nxt, 0u);
    EXPECT_EQ(c->Kcp()->Buffered(), 0u);
    CameraKcp own(122);
    for (auto& s : own.Segments(CustomerFrame(ToBytes("own")))) feed(s);
    ASSERT_TRUE(waitUntil([&] { return customers() == 1; }, 60s));
}

// More than the ring holds arrives while the stream reader is held up; KCP
// keeps the rest until there is room, and the stream completes in order.
TEST(KcpStream, AStalledReaderLosesNoByte) {
    auto camera = StartUdpPeer(true);
    OnSocket sock;
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();
    auto c = sock.Toward(camera->Port(), EchoService(kEcho, ctl));
    c->KCPStart(121, kDefault);
    ASSERT_TRUE(c->Invoke(Context::Background(), kEcho, MakeReq("hello")).ok());

    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
    std::vector<Bytes> got;
    c->SetCustomerCB([&](packets::CustomerPacket& p, const RPCConnPtr&) -> Status {
        std::unique_lock<std::mutex> l(mu);
        cv.wait(l, [&] { return released; });
        got.push_back(p.Payload);
        return Ok();
    });
    constexpr uint32_t kFrames = 48;
    constexpr size_t kSize = 64 * 1024;
    for (uint32_t i = 0; i < kFrames; ++i) camera->SendFrame(CustomerFrame(Numbered(i, kSize)));
    ASSERT_TRUE(waitUntil([&] { return c->Kcp()->HeldBack(); }, 20s));
    EXPECT_GT(c->Kcp()->Buffered(), kRudpRingSize - 2 * kSize);
    {
        std::lock_guard<std::mutex> l(mu);
        released = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard<std::mutex> l(mu);
            return got.size() == kFrames;
        },
        60s));
    for (uint32_t i = 0; i < kFrames; ++i) {
        EXPECT_EQ(IndexOf(got[i]), i);
        EXPECT_EQ(got[i], Numbered(i, kSize)) << i;
    }
    EXPECT_TRUE(camera->WaitKcpIdle(10s));
}

TEST(KcpStream, AnIdleReadFailsAfterTenSecondsAndTheReaderReadsOn) {
    OnSocket sock;
    RawUdp camera;
    auto c = sock.Toward(camera.Port(), nullptr);
    c->KCPStart(121, kDefault);
    std::atomic<int> customers{0};
    c->SetCustomerCB([&](packets::CustomerPacket&, const RPCConnPtr&) -> Status {
        customers.fetch_add(1);
        return Ok();
    });
    KcpStream idle(121, c->Transport(), 65535);
    auto start = std::chrono::steady_clock::now();
    uint8_t buf[16];
    auto r = idle.Read(buf, sizeof buf);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "read timeout 10");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
    // The connection's own stream reader timed out meanwhile and went on.
    CameraKcp cam;
    for (auto& s : cam.Segments(CustomerFrame(ToBytes("after the wait")))) c->Demux(s.data(), s.size(), false);
    EXPECT_TRUE(WaitCount(customers, 1, 5s));
}

TEST(KcpStream, ReadEndsWhenTheTransportCloses) {
    OnSocket sock;
    RawUdp camera;
    auto c = sock.Toward(camera.Port(), nullptr);
    KcpStream s(121, c->Transport(), 65535);
    std::atomic<bool> reading{false};
    std::thread closer([&] {
        // The close meets the read's wait, or comes just before it.
        EXPECT_TRUE(waitUntil([&] { return reading.load(); }, 10s));
        (void)c->Close();
    });
    uint8_t buf[16];
    reading = true;
    auto r = s.Read(buf, sizeof buf);
    closer.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "ctx.Done()");
}

TEST(KcpMode, CommandsTravelAsAStreamAndTheAnswersComeBackThroughKcp) {
    auto camera = StartUdpPeer(true);
    OnSocket sock;
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();
    auto c = sock.Toward(camera->Port(), EchoService(kEcho, ctl));
    c->KCPStart(121, kDefault);
    for (int i = 0; i < 20; ++i) {
        auto a = c->Invoke(Context::Background(), kEcho, MakeReq("k" + std::to_string(i)));
        ASSERT_TRUE(a.ok()) << a.error().text();
        EXPECT_EQ(static_cast<const qerpctest::Resp&>(*a.value().Message).text(), "k" + std::to_string(i));
    }
    auto frames = camera->Frames();
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_FALSE(frames[0].datagram);
    EXPECT_NE(frames[0].raw[0], 'Q');
}

}  // namespace
}  // namespace pellwin::qerpc
