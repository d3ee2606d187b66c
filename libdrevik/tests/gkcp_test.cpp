// The streams service's KCP face: its values, the extended send and the
// other added operations, refusals, timing by its profile and bulk transfer
// with the stream settings.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "sim_harness.h"
#include "streams_service/streamkcp/gkcp.h"

namespace {

using ostrel::kcp::SegmentHeader;

// One wire segment: a 24-byte header, then the data. The length field comes from the data, so a
// test that wants a wrong length has to patch the encoded bytes afterwards.
std::vector<char> segment(uint32_t conv, uint8_t cmd, uint32_t sn, uint8_t frg, uint16_t wnd,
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
    std::vector<char> out(24);
    ostrel::kcp::encode_header(reinterpret_cast<unsigned char*>(out.data()), h);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Steps from header to header by 24 plus the length field. It trusts that field, so it is only for
// well-formed datagrams such as the block's own output: a length past the end would make the
// unsigned subtraction wrap.
std::vector<SegmentHeader> headers_of(const std::vector<char>& d) {
    std::vector<SegmentHeader> out;
    size_t at = 0;
    while (d.size() - at >= 24) {
        SegmentHeader h;
        ostrel::kcp::decode_header(reinterpret_cast<const unsigned char*>(d.data()) + at, h);
        at += 24 + h.len;
        out.push_back(h);
    }
    return out;
}

// out[i] was sent at times[i]; the two vectors grow together in capture and must be cleared
// together if the times are to be used.
struct Captured {
    uint32_t now = 0;
    std::vector<std::vector<char>> out;
    std::vector<uint32_t> times;
};

int capture(const char* buf, int len, gkcp_cb*, void* user) {
    auto* c = static_cast<Captured*>(user);
    c->out.emplace_back(buf, buf + len);
    c->times.push_back(c->now);
    return 0;
}

// The address of cap is handed to the block as its user pointer, so a Block must stay where it was
// built. The default conv has four different bytes, which makes the byte order visible in the
// golden segments: 4, 3, 2, 1.
struct Block {
    Captured cap;
    gkcp_cb* kcp;
    explicit Block(uint32_t conv = 0x01020304) {
        kcp = gkcp_create(conv, &cap);
        gkcp_setoutput(kcp, capture);
    }
    ~Block() { gkcp_release(kcp); }
    void tick(uint32_t t) {
        // Set before the update, because capture runs inside it and stamps each datagram with this
        // time.
        cap.now = t;
        gkcp_update(kcp, t);
    }
    int input(const std::vector<char>& d) { return gkcp_input(kcp, d.data(), static_cast<long>(d.size())); }
    // Times at which data segment sn was sent, first send and resends alike. 81 is KCP's data
    // command; 82 acknowledges, 83 asks for the window and 84 tells it.
    std::vector<uint32_t> sends_of(uint32_t sn) const {
        std::vector<uint32_t> r;
        for (size_t i = 0; i < cap.out.size(); ++i)
            for (const auto& h : headers_of(cap.out[i]))
                if (h.cmd == 81 && h.sn == sn) r.push_back(cap.times[i]);
        return r;
    }
};

TEST(Gkcp, CreationValues) {
    Block b(9);
    gkcp_cb* k = b.kcp;
    EXPECT_EQ(k->conv, 9u);
    EXPECT_EQ(k->mtu, 1400u);
    // The 1400-byte mtu less the 24-byte header; after the change to 1000 below it is 976 for the
    // same reason.
    EXPECT_EQ(k->mss, 1376u);
    EXPECT_EQ(k->snd_wnd, 128u);
    EXPECT_EQ(k->rcv_wnd, 128u);
    EXPECT_EQ(k->rmt_wnd, 128u);
    EXPECT_EQ(k->rx_rto, 200);
    EXPECT_EQ(k->rx_minrto, 100);
    EXPECT_EQ(k->interval, 100u);
    EXPECT_EQ(k->ts_flush, 100u);
    EXPECT_EQ(k->ssthresh, 2u);
    EXPECT_EQ(k->fastresend, 0);
    EXPECT_EQ(k->fastlimit, 5);
    EXPECT_EQ(k->dead_link, 20u);
    EXPECT_EQ(k->logmask, 0);
    EXPECT_EQ(gkcp_wndsize(k, 64, 64), 0);
    EXPECT_EQ(k->rcv_wnd, 128u) << "the receive window is at least 128";
    EXPECT_EQ(k->snd_wnd, 64u);
    // Zero and negative sizes leave the windows as they are, and the interval is held between 10
    // and 5000: 5 becomes 10, 6000 becomes 5000.
    EXPECT_EQ(gkcp_wndsize(k, 0, -1), 0);
    EXPECT_EQ(k->snd_wnd, 64u);
    EXPECT_EQ(gkcp_nodelay(k, 1, 5, 2, 1), 0);
    EXPECT_EQ(k->rx_minrto, 30);
    EXPECT_EQ(k->interval, 10u);
    EXPECT_EQ(gkcp_interval(k, 6000), 0);
    EXPECT_EQ(k->interval, 5000u);
    EXPECT_EQ(gkcp_setmtu(k, 40), -1);
    EXPECT_EQ(gkcp_setmtu(k, 1000), 0);
    EXPECT_EQ(k->mss, 976u);
    EXPECT_EQ(gkcp_getconv(segment(0xA1B2C3D4, 81, 0, 0, 0).data()), 0xA1B2C3D4u);
}

TEST(Gkcp, GoldenSegments) {
    Block b;
    // -1 leaves a setting alone. The final 1 turns congestion control off, so "abc" leaves in the
    // first flush, in one datagram with the acknowledgement.
    gkcp_nodelay(b.kcp, -1, -1, -1, 1);
    ASSERT_EQ(b.input(segment(0x01020304, 81, 0, 0, 128, "p", 0x55667788)), 0);
    ASSERT_EQ(gkcp_send(b.kcp, "abc", 3), 0);
    b.tick(0x0000BEEF);
    ASSERT_EQ(b.cap.out.size(), 1u);
    ASSERT_EQ(b.cap.out[0].size(), 24u + 27u);
    // "p" is received but not yet read, so it takes one of the 128 window places (127 is
    // advertised) and una has moved to 1. The timestamp is the sender's own, echoed low byte
    // first.
    const std::array<uint8_t, 24> ack = {4, 3, 2, 1, 82, 0, 127, 0, 0x88, 0x77, 0x66, 0x55,
                                         0, 0, 0, 0, 1,  0, 0,   0, 0,    0,    0,    0};
    const std::array<uint8_t, 27> data = {4, 3, 2, 1, 81, 0, 127, 0, 0xEF, 0xBE, 0, 0, 0, 0,
                                          0, 0, 1, 0, 0,  0, 3,   0, 0,    0,    'a', 'b', 'c'};
    auto bytes = reinterpret_cast<const uint8_t*>(b.cap.out[0].data());
    EXPECT_TRUE(std::equal(ack.begin(), ack.end(), bytes));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes + 24));

    b.cap.out.clear();
    ASSERT_EQ(b.input(segment(0x01020304, 82, 0, 0, 0, {}, 0x0000BEEF)), 0);  // acknowledged, window closed
    ASSERT_EQ(b.input(segment(0x01020304, 83, 0, 0, 0)), 0);                 // and asked for ours
    b.tick(0x0000BEEF + 100);
    ASSERT_EQ(b.cap.out.size(), 1u);
    const std::array<uint8_t, 24> wins = {4, 3, 2, 1, 84, 0, 127, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 1,  0, 0,   0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(wins.begin(), wins.end(), reinterpret_cast<const uint8_t*>(b.cap.out[0].data())));
    b.cap.out.clear();
    // The flush at +100 is the first to see the closed window and starts KCP's first probe wait of
    // 7000 ms, so the question is due at +7100, the last tick of this loop.
    for (uint32_t t = 200; t <= 7100; t += 100) b.tick(0x0000BEEF + t);
    ASSERT_EQ(b.cap.out.size(), 1u);
    const std::array<uint8_t, 24> wask = {4, 3, 2, 1, 83, 0, 127, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 1,  0, 0,   0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(wask.begin(), wask.end(), reinterpret_cast<const uint8_t*>(b.cap.out[0].data())));
}

TEST(Gkcp, InputRefusalsKeepWhatCameBefore) {
    std::vector<char> past_end = segment(0x01020304, 81, 1, 0, 128, "abc");
    // Byte 20 is the low byte of the length field: the header now claims 9 bytes where 3 follow.
    past_end[20] = 9;
    const std::pair<std::vector<char>, int> rows[] = {
        {std::vector<char>(23, 4), -1},
        {segment(0x01020305, 81, 1, 0, 128, "x"), -1},
        {past_end, -2},
        {segment(0x01020304, 85, 1, 0, 128), -3},
    };
    for (const auto& [bad, rc] : rows) {
        Block b;
        EXPECT_EQ(b.input(bad), rc);
        EXPECT_EQ(gkcp_peeksize(b.kcp), -1);
        // The 23-byte row only makes sense alone: behind a good segment it would be a tail too
        // short for a header, not a refused datagram.
        if (bad.size() < 24) continue;
        // The good segment comes first and is handled before the bad one is reached, so the call
        // returns the error and the 4 bytes of "kept" can still be read.
        auto d = segment(0x01020304, 81, 0, 0, 128, "kept");
        d.insert(d.end(), bad.begin(), bad.end());
        EXPECT_EQ(b.input(d), rc);
        char buf[8];
        EXPECT_EQ(gkcp_recv(b.kcp, buf, sizeof buf), 4);
    }
    Block b;
    EXPECT_EQ(gkcp_input(b.kcp, nullptr, 24), -1);
}

// The pointers still belong to the block, so they are good only until it moves or frees its
// segments.
std::vector<gkcp_seg*> send_queue(gkcp_cb* k) {
    std::vector<gkcp_seg*> out;
    for (auto* n = k->snd_queue.first(); n != k->snd_queue.end(); n = n->next) out.push_back(gkcp_seg::of(n));
    return out;
}

TEST(Gkcp, ExtendedSendTable) {
    // frg_at pairs a segment's place in the queue with its expected fragment number, which counts
    // down to 0 at the last segment of a message.
    struct Row {
        int total;
        size_t segments;
        std::vector<std::pair<size_t, uint32_t>> frg_at;
    };
    // Each message is cut at the first whole segment reaching a multiple of 34816. For 100000
    // bytes, segments 0 to 25 form the first message (fragments 25 to 0); the second multiple,
    // 69632, falls in segment 50, so segment 26 starts a message of 25 and carries 24; 22 segments
    // remain, 73 in all.
    const Row rows[] = {
        {0, 1, {{0, 0}}},
        {1376, 1, {{0, 0}}},
        {1377, 2, {{0, 1}, {1, 0}}},
        {34816, 26, {{0, 25}, {12, 13}, {25, 0}}},
        {100000, 73, {{24, 1}, {25, 0}, {26, 24}}},
    };
    for (const auto& row : rows) {
        Block b;
        std::vector<char> body(static_cast<size_t>(row.total));
        std::iota(body.begin(), body.end(), 1);
        const char* bufs[] = {body.data()};
        const uint32_t lens[] = {static_cast<uint32_t>(row.total)};
        ASSERT_EQ(gkcp_send_ext(b.kcp, bufs, lens, 1, row.total, 777, 34816), 0);
        auto q = send_queue(b.kcp);
        ASSERT_EQ(q.size(), row.segments) << row.total;
        for (auto [i, frg] : row.frg_at) EXPECT_EQ(q[i]->frg, frg) << row.total << " at " << i;
        EXPECT_EQ(q[0]->len, static_cast<uint32_t>(std::min(row.total, 1376)));
        EXPECT_EQ(q[0]->app_ts, 777u);
        if (row.total == 100000) {
            // Segments are filled to 1376 even across a message limit, so segment 24 starts at 24
            // * 1376 = 33024 and segment 26 at 35776.
            EXPECT_EQ(q[24]->data()[0], static_cast<unsigned char>(body[33024]));
            EXPECT_EQ(q[26]->data()[0], static_cast<unsigned char>(body[35776]));
        }
    }
    Block b;
    EXPECT_EQ(gkcp_send_ext(b.kcp, nullptr, nullptr, 0, -1, 0, 34816), -1);
    // The plain send needs fewer than 128 fragments: 128 full ones are refused whole, 127 are
    // queued.
    std::vector<char> big(128 * 1376);
    EXPECT_EQ(gkcp_send(b.kcp, big.data(), static_cast<int>(big.size())), -2);
    EXPECT_EQ(gkcp_send(b.kcp, big.data(), 127 * 1376), 0);
    EXPECT_EQ(gkcp_send(b.kcp, big.data(), -5), -1);
    const char* bufs[] = {big.data()};
    const uint32_t lens[] = {static_cast<uint32_t>(big.size())};
    EXPECT_EQ(gkcp_send_ext(b.kcp, bufs, lens, 1, static_cast<int>(big.size()), 0, 34816), 0)
        << "the extended send has no fragment limit";
    EXPECT_EQ(gkcp_waitsnd(b.kcp), 127 + 128);
    // Each of these full segments counts 1400 bytes, equal to its 1376 of data plus a 24-byte
    // header: 255 * 1400 = 357000.
    EXPECT_EQ(gkcp_waitsnd_datalen(b.kcp), (127u + 128u) * 1400u);
}

TEST(Gkcp, ExtendedSendGathersAcrossBuffers) {
    Block b;
    std::vector<std::string> parts;
    for (size_t n : {14u, 9u, 2000u, 1500u}) {
        std::string p(n, '\0');
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>('A' + (n + i) % 50);
        parts.push_back(p);
    }
    const char* bufs[] = {parts[0].data(), parts[1].data(), parts[2].data(), parts[3].data()};
    const uint32_t lens[] = {14, 9, 2000, 1500};
    // 3523 bytes become segments of 1376, 1376 and 771. The first takes 14, 9 and 1353 bytes from
    // three buffers, the second the remaining 647 of the third buffer and 729 of the last.
    ASSERT_EQ(gkcp_send_ext(b.kcp, bufs, lens, 4, 3523, 0, 34816), 0);
    const std::string all = parts[0] + parts[1] + parts[2] + parts[3];
    std::string joined;
    for (auto* s : send_queue(b.kcp)) joined.append(reinterpret_cast<const char*>(s->data()), s->len);
    EXPECT_EQ(joined, all);
}

// Allocation hooks that count and fail on demand.
struct Hooks {
    // fail_at is compared with the running call count, so a test sets it to calls + n to fail the
    // n-th allocation from now; -1 never matches. live counts blocks handed out and not yet given
    // back.
    static inline long calls = 0, fail_at = -1, live = 0;
    static void* take(size_t n) {
        if (++calls == fail_at) return nullptr;
        ++live;
        return std::malloc(n);
    }
    static void give(void* p) {
        if (p == nullptr) return;
        --live;
        std::free(p);
    }
};

TEST(Gkcp, AllocationHooksServeTheBlockAndFailures) {
    // The hooks are global to blocks created from here on, so they are put back before the first
    // assertion that could leave the test early.
    gkcp_allocator(Hooks::take, Hooks::give);
    gkcp_cb* k = gkcp_create(1, nullptr);
    gkcp_allocator(nullptr, nullptr);  // a block keeps the hooks it was made with
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Hooks::live, 2) << "the block and its output buffer";
    std::vector<char> body(100000, 'q');
    const char* bufs[] = {body.data()};
    const uint32_t lens[] = {100000};
    // The send allocates once per segment, 73 times. Failing the first, one in the middle and the
    // last shows that a partly built message is taken back whole: nothing queued and no block left
    // over.
    for (long nth : {1L, 30L, 73L}) {
        const long before = Hooks::live;
        Hooks::fail_at = Hooks::calls + nth;
        EXPECT_EQ(gkcp_send_ext(k, bufs, lens, 1, 100000, 0, 34816), -2) << nth;
        EXPECT_EQ(k->nsnd_que, 0u);
        EXPECT_EQ(Hooks::live, before) << nth;
    }
    Hooks::fail_at = -1;
    ASSERT_EQ(gkcp_send_ext(k, bufs, lens, 1, 100000, 0, 34816), 0);
    EXPECT_EQ(Hooks::live, 2 + 73);
    gkcp_release(k);
    EXPECT_EQ(Hooks::live, 0);

    gkcp_allocator(Hooks::take, Hooks::give);
    // Creation allocates the block first and then this buffer, so failing the second call checks
    // that the first is released.
    Hooks::fail_at = Hooks::calls + 2;  // the output buffer
    EXPECT_EQ(gkcp_create(1, nullptr), nullptr);
    EXPECT_EQ(Hooks::live, 0);
    Hooks::fail_at = -1;
    gkcp_allocator(nullptr, nullptr);
}

struct Pieces {
    int calls = 0;
    std::string bytes;
    static void take(void* ctx, const char* data, uint32_t len) {
        auto* p = static_cast<Pieces*>(ctx);
        ++p->calls;
        p->bytes.append(data, len);
    }
};

TEST(Gkcp, ReceiveToCallbackAndOldSegments) {
    Block b;
    Pieces p;
    EXPECT_EQ(gkcp_get_recvdata(b.kcp, &p, Pieces::take), -1);
    EXPECT_EQ(p.calls, 0);
    // Fragments 2, 1 and 0 make one message. Until the 0 arrives the read returns -2 and hands
    // over nothing; then the callback runs once per segment and the total of 5 is returned.
    ASSERT_EQ(b.input(segment(0x01020304, 81, 0, 2, 128, "ab")), 0);
    ASSERT_EQ(b.input(segment(0x01020304, 81, 1, 1, 128, "cd")), 0);
    EXPECT_EQ(gkcp_get_recvdata(b.kcp, &p, Pieces::take), -2);
    EXPECT_EQ(p.calls, 0);
    ASSERT_EQ(b.input(segment(0x01020304, 81, 2, 0, 128, "e")), 0);
    EXPECT_EQ(gkcp_get_recvdata(b.kcp, &p, Pieces::take), 5);
    EXPECT_EQ(p.bytes, "abcde");
    EXPECT_EQ(p.calls, 3);

    const char* bufs[] = {"x"};
    const uint32_t lens[] = {1};
    ASSERT_EQ(gkcp_send_ext(b.kcp, bufs, lens, 1, 1, 5000, 34816), 0);
    EXPECT_EQ(gkcp_is_old_segment(b.kcp, 9000), 0) << "the send queue is not examined";
    b.tick(0);
    b.tick(100);
    ASSERT_EQ(b.kcp->nsnd_buf, 1u);
    // A segment is old only when its application time lies strictly before the given one: 5000
    // against 5000 is not, against 5001 it is.
    EXPECT_EQ(gkcp_is_old_segment(b.kcp, 5000), 0);
    EXPECT_EQ(gkcp_is_old_segment(b.kcp, 5001), 1);
}

TEST(Gkcp, BackoffDoublesAndNeverStops) {
    Block b;
    ASSERT_EQ(gkcp_send(b.kcp, "lost", 4), 0);
    for (uint32_t t = 0; t <= 60000; t += 10) b.tick(t);
    auto sends = b.sends_of(0);
    ASSERT_GE(sends.size(), 7u);
    // Nothing is ever acknowledged. The first wait is the initial 200 plus an eighth of it, 225.
    EXPECT_GE(sends[1] - sends[0], 225u);
    // Later waits double: 400, 800, 1600, 3200, 6400. The block flushes every 100, so a resend may
    // come up to one interval late.
    uint32_t want = 400;
    for (size_t i = 2; i < 7; ++i, want *= 2) {
        EXPECT_GE(sends[i] - sends[i - 1], want) << i;
        EXPECT_LT(sends[i] - sends[i - 1], want + 100) << i;
    }
}

TEST(Gkcp, FastResendStopsPastFiveTransmissions) {
    Block b;
    gkcp_nodelay(b.kcp, -1, -1, 2, 1);
    // Far beyond the 1500 simulated here, so no timeout resend can mix with the fast ones being
    // counted.
    b.kcp->rx_rto = 10000;
    for (const char* m : {"a", "b", "c"}) ASSERT_EQ(gkcp_send(b.kcp, m, 1), 0);
    b.tick(0);
    for (uint32_t t = 100; t <= 1500; t += 100) {
        // Acknowledging segment 2 while una stays 0 passes over segment 0. Two of these per round
        // meet the threshold of 2 set above, so each tick may resend once, until the limit of five
        // ends it with rounds to spare.
        ASSERT_EQ(b.input(segment(0x01020304, 82, 2, 0, 128, {}, t)), 0);
        ASSERT_EQ(b.input(segment(0x01020304, 82, 2, 0, 128, {}, t)), 0);
        b.tick(t);
    }
    EXPECT_EQ(b.sends_of(0).size(), 6u) << "the first send and five fast resends";
}

TEST(Gkcp, DeadLinkSetsStateMinusOne) {
    Block b;
    // Mode 2, a 10 ms interval and a short timeout keep the gaps between resends small, so the
    // dead_link count of 20 is reached quickly.
    gkcp_nodelay(b.kcp, 2, 10, 0, 1);
    b.kcp->rx_rto = 100;
    ASSERT_EQ(gkcp_send(b.kcp, "x", 1), 0);
    uint32_t t = 0;
    while (b.sends_of(0).size() < 19) b.tick(t += 10);
    EXPECT_EQ(b.kcp->state, 0u);
    while (b.sends_of(0).size() < 20) b.tick(t += 10);
    // state is unsigned, so -1 reads as all ones. It is still 0 after 19 sends and changes with
    // the twentieth.
    EXPECT_EQ(b.kcp->state, 0xFFFFFFFFu);
}

// Adapts a block to the simulated link: output goes to the side given by is_a, and the simulator
// drives the rest. The block keeps this as its user pointer and the link is held by reference, so
// the endpoint must not move and the link must outlive it.
class GkcpEndpoint : public ostrel::kcp::sim::Endpoint {
public:
    GkcpEndpoint(ostrel::kcp::sim::Duplex& link, bool is_a) : link_(link), is_a_(is_a), buf_(1 << 20) {
        kcp_ = gkcp_create(0, this);
        gkcp_setoutput(kcp_, [](const char* b, int n, gkcp_cb*, void* user) {
            auto* self = static_cast<GkcpEndpoint*>(user);
            if (self->is_a_)
                self->link_.from_a(b, static_cast<size_t>(n));
            else
                self->link_.from_b(b, static_cast<size_t>(n));
            return 0;
        });
        // The KCP stream's settings.
        gkcp_wndsize(kcp_, 1024, 1024);
        gkcp_nodelay(kcp_, 1, 20, 2, 1);
        // Has to follow gkcp_nodelay, which sets the minimum itself (30 in this mode) and would
        // overwrite the 80.
        kcp_->rx_minrto = 80;
    }
    ~GkcpEndpoint() override { gkcp_release(kcp_); }
    int send(const char* d, int n) override { return gkcp_send(kcp_, d, n); }
    bool recv(std::vector<char>& out) override {
        int n = gkcp_recv(kcp_, buf_.data(), static_cast<int>(buf_.size()));
        if (n < 0) return false;
        out.assign(buf_.begin(), buf_.begin() + n);
        return true;
    }
    void input(const char* d, size_t n) override { gkcp_input(kcp_, d, static_cast<long>(n)); }
    void update(uint32_t now) override { gkcp_update(kcp_, now); }
    uint64_t backlog() override { return static_cast<uint64_t>(gkcp_waitsnd(kcp_)); }

private:
    ostrel::kcp::sim::Duplex& link_;
    bool is_a_;
    gkcp_cb* kcp_;
    std::vector<char> buf_;
};

TEST(Gkcp, TenMegabytesWithTheStreamSettings) {
    for (double loss : {0.0, 0.10}) {
        ostrel::kcp::sim::LinkConfig ab{loss, loss > 0 ? 0.03 : 0.0, 5, loss > 0 ? 45u : 5u, 31};
        ostrel::kcp::sim::LinkConfig ba = ab;
        // Both directions share the same conditions; a different seed keeps them from drawing the
        // same sequence.
        ba.seed = 32;
        ostrel::kcp::sim::Duplex link(ab, ba);
        GkcpEndpoint a(link, true), b(link, false);
        link.attach(&a, &b);
        ostrel::kcp::sim::TransferPlan plan;
        plan.total_bytes = 10u << 20;
        // A message of 100000 bytes takes 73 segments, well inside the 1024-segment windows and
        // the endpoint's 1 MiB read buffer. The backlog limit is in segments too, as gkcp_waitsnd
        // counts them.
        plan.max_message = 100000;
        plan.max_backlog = 512;
        auto r = ostrel::kcp::sim::transfer(link, a, b, plan);
        EXPECT_TRUE(r.ok) << "loss " << loss << ": " << r.error;
        EXPECT_GE(r.bytes, plan.total_bytes);
    }
}

}  // namespace
