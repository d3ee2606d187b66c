// The agent's KCP face: its values, limits and timing, and bulk transfer
// over the simulated lossy link.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "qerpc/ikcp/ikcp.h"
#include "sim_harness.h"

namespace pellwin::ikcp {
namespace {

using ostrel::kcp::SegmentHeader;

std::vector<uint8_t> segment(uint32_t conv, uint8_t cmd, uint32_t sn, uint8_t frg, uint16_t wnd,
                             const std::string& data = {}, uint32_t ts = 0, uint32_t una = 0) {
    SegmentHeader h;
    h.conv = conv;
    h.cmd = cmd;
    h.frg = frg;
    h.wnd = wnd;
    h.ts = ts;
    h.sn = sn;
    h.una = una;
    h.len = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> out(24);
    ostrel::kcp::encode_header(out.data(), h);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<SegmentHeader> headers_of(const std::vector<uint8_t>& d) {
    std::vector<SegmentHeader> out;
    size_t at = 0;
    while (d.size() - at >= 24) {
        SegmentHeader h;
        ostrel::kcp::decode_header(d.data() + at, h);
        at += 24 + h.len;
        out.push_back(h);
    }
    return out;
}

struct Block {
    uint32_t now = 0;
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint32_t> times;
    Ikcpcb* kcp;
    explicit Block(uint32_t conv = 0x0A0B0C0D) {
        kcp = Ikcp_create(conv, this);
        kcp->Output = [this](const uint8_t* buf, int size, Ikcpcb* k, void* user) {
            EXPECT_GT(size, 0);
            EXPECT_EQ(k, kcp);
            EXPECT_EQ(user, this);
            out.emplace_back(buf, buf + size);
            times.push_back(now);
            return size;
        };
    }
    ~Block() { Ikcp_release(kcp); }
    void clear() {
        out.clear();
        times.clear();
    }
    void tick(uint32_t t) {
        now = t;
        Ikcp_update(kcp, t);
    }
    int input(const std::vector<uint8_t>& d) { return Ikcp_input(kcp, d.data(), static_cast<long>(d.size())); }
    std::vector<uint32_t> sends_of(uint32_t sn) const {
        std::vector<uint32_t> r;
        for (size_t i = 0; i < out.size(); ++i)
            for (const auto& h : headers_of(out[i]))
                if (h.cmd == 81 && h.sn == sn) r.push_back(times[i]);
        return r;
    }
};

TEST(Ikcp, CreationValues) {
    Block b(7);
    Ikcpcb* k = b.kcp;
    EXPECT_EQ(k->conv, 7u);
    EXPECT_EQ(k->mtu, 1400u);
    EXPECT_EQ(k->mss, 1376u);
    EXPECT_EQ(k->snd_wnd, 32u);
    EXPECT_EQ(k->rcv_wnd, 32u);
    EXPECT_EQ(k->rmt_wnd, 32u);
    EXPECT_EQ(k->rx_rto, 200);
    EXPECT_EQ(k->rx_minrto, 100);
    EXPECT_EQ(k->interval, 100u);
    EXPECT_EQ(k->ts_flush, 100u);
    EXPECT_EQ(k->dead_link, 10u);
    EXPECT_EQ(k->ssthresh, 2u);
    EXPECT_EQ(k->fastresend, 0);
    EXPECT_EQ(k->nocwnd, 0);
    EXPECT_EQ(k->state, 0u);
    EXPECT_EQ(Ikcp_wndsize(k, 64, 48), 0);
    EXPECT_EQ(k->snd_wnd, 64u);
    EXPECT_EQ(k->rcv_wnd, 48u);
    EXPECT_EQ(Ikcp_wndsize(nullptr, 64, 64), -1);
    EXPECT_EQ(Ikcp_nodelay(k, 1, 20, 2, 1), 0);
    EXPECT_EQ(k->rx_minrto, 30);
    EXPECT_EQ(k->interval, 20u);
    EXPECT_EQ(k->fastresend, 2);
    EXPECT_EQ(k->nocwnd, 1);
    EXPECT_EQ(Ikcp_setmtu(k, 49), -1);
    EXPECT_EQ(Ikcp_setmtu(k, 1200), 0);
    EXPECT_EQ(k->mss, 1176u);
}

TEST(Ikcp, SegmentBytesThroughTheOutputHook) {
    Block b;
    Ikcp_nodelay(b.kcp, -1, -1, -1, 1);
    ASSERT_EQ(b.input(segment(0x0A0B0C0D, 81, 0, 0, 32, "in", 0x11121314)), 0);
    ASSERT_EQ(Ikcp_send(b.kcp, reinterpret_cast<const uint8_t*>("hey"), 3), 0);
    b.tick(0x00C0FFEE);
    ASSERT_EQ(b.out.size(), 1u);
    ASSERT_EQ(b.out[0].size(), 24u + 24u + 3u);
    const std::array<uint8_t, 24> ack = {0x0D, 0x0C, 0x0B, 0x0A, 82, 0, 31, 0, 0x14, 0x13, 0x12, 0x11,
                                         0,    0,    0,    0,    1,  0, 0,  0, 0,    0,    0,    0};
    const std::array<uint8_t, 27> push = {0x0D, 0x0C, 0x0B, 0x0A, 81, 0, 31, 0, 0xEE, 0xFF, 0xC0, 0x00, 0, 0,
                                          0,    0,    1,    0,    0,  0, 3,  0, 0,    0,    'h',  'e',  'y'};
    EXPECT_TRUE(std::equal(ack.begin(), ack.end(), b.out[0].begin()));
    EXPECT_TRUE(std::equal(push.begin(), push.end(), b.out[0].begin() + 24));

    b.clear();
    ASSERT_EQ(b.input(segment(0x0A0B0C0D, 82, 0, 0, 32, {}, 0x00C0FFEE)), 0);  // "hey" arrived
    ASSERT_EQ(b.input(segment(0x0A0B0C0D, 84, 0, 0, 0)), 0);  // remote window closed
    ASSERT_EQ(b.input(segment(0x0A0B0C0D, 83, 0, 0, 0)), 0);  // and it asks for ours
    b.tick(0x00C0FFEE + 100);
    ASSERT_EQ(b.out.size(), 1u);
    const std::array<uint8_t, 24> wins = {0x0D, 0x0C, 0x0B, 0x0A, 84, 0, 31, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    1,  0, 0,  0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(wins.begin(), wins.end(), b.out[0].begin()));
    b.clear();
    for (uint32_t t = 200; t <= 7100; t += 100) b.tick(0x00C0FFEE + t);
    ASSERT_EQ(b.out.size(), 1u);
    const std::array<uint8_t, 24> wask = {0x0D, 0x0C, 0x0B, 0x0A, 83, 0, 31, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    1,  0, 0,  0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(wask.begin(), wask.end(), b.out[0].begin()));
    EXPECT_EQ(b.times[0], 0x00C0FFEEu + 7100);
}

TEST(Ikcp, InputRefusals) {
    struct Row {
        const char* name;
        std::vector<uint8_t> tail;
        int rc;
    };
    std::vector<uint8_t> past_end = segment(0x0A0B0C0D, 81, 1, 0, 32, "abc");
    past_end[20] = 4;
    const Row rows[] = {
        {"foreign conv", segment(0x0A0B0C0E, 81, 1, 0, 32, "x"), -1},
        {"len past the end", past_end, -2},
        {"cmd 85", segment(0x0A0B0C0D, 85, 1, 0, 32), -3},
    };
    for (const auto& row : rows) {
        Block b;
        // Alone, each is refused and changes nothing.
        EXPECT_EQ(b.input(row.tail), row.rc) << row.name;
        EXPECT_EQ(Ikcp_peeksize(b.kcp), -1) << row.name;
        // Behind a good segment, the good one still counts.
        auto d = segment(0x0A0B0C0D, 81, 0, 0, 32, "good");
        d.insert(d.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(b.input(d), row.rc) << row.name;
        uint8_t buf[16];
        EXPECT_EQ(Ikcp_recv(b.kcp, buf, sizeof buf), 4) << row.name;
    }
    Block b;
    std::vector<uint8_t> short23(23, 0);
    EXPECT_EQ(b.input(short23), -1);
    EXPECT_EQ(Ikcp_input(b.kcp, nullptr, 40), -1);
}

TEST(Ikcp, MessagesAndTheirLimits) {
    Block tx, rx;
    Ikcp_nodelay(tx.kcp, -1, -1, -1, 1);
    std::vector<uint8_t> msg(3000);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 31);
    ASSERT_EQ(Ikcp_send(tx.kcp, msg.data(), 3000), 0);
    tx.tick(0);
    std::vector<SegmentHeader> segs;
    std::vector<std::vector<uint8_t>> dgrams = tx.out;
    for (const auto& d : dgrams)
        for (const auto& h : headers_of(d)) segs.push_back(h);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].frg, 2);
    EXPECT_EQ(segs[1].frg, 1);
    EXPECT_EQ(segs[2].frg, 0);
    std::vector<uint8_t> buf(4000);
    ASSERT_EQ(dgrams.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Ikcp_recv(rx.kcp, buf.data(), 4000), i == 0 ? -1 : -2) << i;
        ASSERT_EQ(rx.input(dgrams[i]), 0);
    }
    ASSERT_EQ(Ikcp_recv(rx.kcp, buf.data(), 4000), 3000);
    EXPECT_TRUE(std::equal(msg.begin(), msg.end(), buf.begin()));

    std::vector<uint8_t> big(256 * 1376);
    EXPECT_EQ(Ikcp_send(tx.kcp, big.data(), static_cast<int>(big.size())), -2);
    EXPECT_EQ(Ikcp_send(tx.kcp, big.data(), 255 * 1376), 0);
    EXPECT_EQ(Ikcp_send(tx.kcp, big.data(), -1), -1);

    ASSERT_EQ(rx.input(segment(0x0A0B0C0D, 81, 3, 0, 32, std::string(200, 'z'))), 0);
    EXPECT_EQ(Ikcp_recv(rx.kcp, buf.data(), 100), -3);
    EXPECT_EQ(Ikcp_peeksize(rx.kcp), 200);
    buf[199] = 0;
    EXPECT_EQ(Ikcp_recv(rx.kcp, buf.data(), -200), 200);
    EXPECT_EQ(buf[199], 'z');
    EXPECT_EQ(Ikcp_peeksize(rx.kcp), 200) << "a peek leaves the message queued";
    EXPECT_EQ(Ikcp_recv(rx.kcp, buf.data(), 200), 200);
    EXPECT_EQ(Ikcp_peeksize(rx.kcp), -1);
}

TEST(Ikcp, ClockRules) {
    Block b;
    ASSERT_EQ(Ikcp_send(b.kcp, reinterpret_cast<const uint8_t*>("x"), 1), 0);
    ASSERT_EQ(b.input(segment(0x0A0B0C0D, 81, 0, 0, 32, "y")), 0);
    Ikcp_flush(b.kcp);
    EXPECT_TRUE(b.out.empty()) << "nothing leaves before the first update";
    for (uint32_t t = 0; t <= 1000; t += 10) {
        ASSERT_EQ(b.input(segment(0x0A0B0C0D, 81, 0, 0, 32, "y")), 0);  // an ack is always due
        b.tick(t);
    }
    ASSERT_EQ(b.times.size(), 11u);
    for (size_t i = 0; i < b.times.size(); ++i) EXPECT_EQ(b.times[i], i * 100) << i;
}

TEST(Ikcp, TimeoutBackoffIsLinear) {
    Block b;
    ASSERT_EQ(Ikcp_send(b.kcp, reinterpret_cast<const uint8_t*>("lost"), 4), 0);
    for (uint32_t t = 0; t <= 40000; t += 10) b.tick(t);
    auto sends = b.sends_of(0);
    ASSERT_GE(sends.size(), 12u) << "retransmission never stops";
    EXPECT_GE(sends[1] - sends[0], 225u);
    EXPECT_LT(sends[1] - sends[0], 325u);
    for (size_t i = 2; i < 12; ++i) {
        const uint32_t want = 200 * static_cast<uint32_t>(i);  // 400, 600, 800, ...
        EXPECT_GE(sends[i] - sends[i - 1], want) << i;
        EXPECT_LT(sends[i] - sends[i - 1], want + 100) << i;
    }
    EXPECT_EQ(b.kcp->state, 0u) << "the dead-link rule stores 0";
}

TEST(Ikcp, FastRetransmitAfterTwoLaterAcknowledgements) {
    Block b;
    Ikcp_nodelay(b.kcp, -1, -1, 2, 1);
    for (const char* m : {"a", "b", "c"}) ASSERT_EQ(Ikcp_send(b.kcp, reinterpret_cast<const uint8_t*>(m), 1), 0);
    b.tick(0);
    ASSERT_EQ(b.input(segment(0x0A0B0C0D, 82, 1, 0, 32)), 0);
    b.tick(100);
    EXPECT_EQ(b.sends_of(0).size(), 1u) << "one datagram is not enough";
    ASSERT_EQ(b.input(segment(0x0A0B0C0D, 82, 2, 0, 32)), 0);
    b.tick(200);
    EXPECT_EQ(b.sends_of(0).size(), 2u);
    // No limit on how often one segment is fast-resent.
    for (uint32_t t = 300; t <= 2000; t += 100) {
        ASSERT_EQ(b.input(segment(0x0A0B0C0D, 82, 2, 0, 32, {}, t)), 0);
        ASSERT_EQ(b.input(segment(0x0A0B0C0D, 82, 2, 0, 32, {}, t)), 0);
        b.tick(t);
    }
    EXPECT_GE(b.sends_of(0).size(), 15u);
}

TEST(Ikcp, WindowProbeSchedule) {
    Block b;
    ASSERT_EQ(b.input(segment(0x0A0B0C0D, 84, 0, 0, 0)), 0);
    for (uint32_t t = 0; t <= 60000; t += 50) b.tick(t);
    std::vector<uint32_t> probes;
    for (size_t i = 0; i < b.out.size(); ++i)
        for (const auto& h : headers_of(b.out[i]))
            if (h.cmd == 83) probes.push_back(b.times[i]);
    ASSERT_GE(probes.size(), 4u);
    EXPECT_EQ(probes[0], 7000u);
    EXPECT_GE(probes[1] - probes[0], 10500u);
    EXPECT_LT(probes[1] - probes[0], 10600u);
    EXPECT_GE(probes[2] - probes[1], 15750u);
    EXPECT_LT(probes[2] - probes[1], 15850u);
}

// The face as an endpoint of the simulated link.
class IkcpEndpoint : public ostrel::kcp::sim::Endpoint {
public:
    IkcpEndpoint(ostrel::kcp::sim::Duplex& link, bool is_a) : buf_(1 << 20) {
        kcp_ = Ikcp_create(0x5150, nullptr);
        kcp_->Output = [&link, is_a](const uint8_t* b, int n, Ikcpcb*, void*) {
            if (is_a)
                link.from_a(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
            else
                link.from_b(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
            return n;
        };
    }
    ~IkcpEndpoint() override { Ikcp_release(kcp_); }
    Ikcpcb* kcp() { return kcp_; }
    int send(const char* d, int n) override { return Ikcp_send(kcp_, reinterpret_cast<const uint8_t*>(d), n); }
    bool recv(std::vector<char>& out) override {
        int n = Ikcp_recv(kcp_, buf_.data(), static_cast<int>(buf_.size()));
        if (n < 0) return false;
        out.assign(buf_.begin(), buf_.begin() + n);
        return true;
    }
    void input(const char* d, size_t n) override {
        Ikcp_input(kcp_, reinterpret_cast<const uint8_t*>(d), static_cast<long>(n));
    }
    void update(uint32_t now) override { Ikcp_update(kcp_, now); }
    uint64_t backlog() override { return kcp_->nsnd_buf + kcp_->nsnd_que; }

private:
    Ikcpcb* kcp_;
    std::vector<uint8_t> buf_;
};

TEST(Ikcp, TenMegabytesOverTheSimulatedLink) {
    struct Row {
        const char* name;
        bool nodelay;
        double loss;
    };
    const Row rows[] = {
        {"defaults, clean", false, 0.0},
        {"defaults, 10% loss", false, 0.10},
        {"no-delay, clean", true, 0.0},
        {"no-delay, 10% loss", true, 0.10},
    };
    for (const auto& row : rows) {
        ostrel::kcp::sim::LinkConfig ab{row.loss, row.loss > 0 ? 0.03 : 0.0, 5, row.loss > 0 ? 40u : 5u, 21};
        ostrel::kcp::sim::LinkConfig ba = ab;
        ba.seed = 22;
        ostrel::kcp::sim::Duplex link(ab, ba);
        IkcpEndpoint a(link, true), b(link, false);
        if (row.nodelay) {
            Ikcp_nodelay(a.kcp(), 1, 10, 2, 1);
            Ikcp_nodelay(b.kcp(), 1, 10, 2, 1);
        }
        link.attach(&a, &b);
        ostrel::kcp::sim::TransferPlan plan;
        plan.total_bytes = 10u << 20;
        plan.max_message = 30000;
        plan.max_backlog = 64;
        plan.time_limit_ms = 7200000;
        auto r = ostrel::kcp::sim::transfer(link, a, b, plan);
        EXPECT_TRUE(r.ok) << row.name << ": " << r.error;
        EXPECT_GE(r.bytes, plan.total_bytes) << row.name;
    }
}

}  // namespace
}  // namespace pellwin::ikcp
