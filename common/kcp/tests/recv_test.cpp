// Reassembly and hand-over of received messages, window settings and the
// acknowledgement list under memory pressure.
#include <gtest/gtest.h>

#include <string>

#include "kcp_test_support.h"

namespace kcptest {
namespace {

// conv has to match the 9 that the receive tests create their block with. frg counts the fragments
// still to follow, so 0 marks the last one of a message; encode() fills in len.
SegmentHeader push(uint32_t sn, uint8_t frg) {
    SegmentHeader h;
    h.conv = 9;
    h.cmd = ostrel::kcp::kCmdPush;
    h.frg = frg;
    h.wnd = 32;
    h.sn = sn;
    return h;
}

// Delivers one segment as a datagram of its own. A failed ASSERT here leaves only this helper, and
// the calling test runs on.
void feed(Control* kcp, uint32_t sn, uint8_t frg, const std::string& data) {
    auto d = encode(push(sn, frg), std::vector<char>(data.begin(), data.end()));
    ASSERT_EQ(kcp->input(d.data(), static_cast<long>(d.size())), 0);
}

TEST(KcpRecv, MessageIsHeldUntilAllFragmentsArrived) {
    Control* kcp = Control::create(9, nullptr, agent_profile());
    char buf[64];
    EXPECT_EQ(kcp->recv(buf, sizeof buf), -1);
    feed(kcp, 0, 2, "aaa");
    // -2 means the queue holds the start of a message but not its end, whereas -1 above means it
    // holds nothing.
    EXPECT_EQ(kcp->recv(buf, sizeof buf), -2);
    feed(kcp, 2, 0, "ccc");  // out of order: waits in the receive buffer
    EXPECT_EQ(kcp->recv(buf, sizeof buf), -2);
    EXPECT_EQ(kcp->peeksize(), -1);
    // Segment 1 closes the gap, so 1 and 2 both reach the queue and the message is complete: 3 + 2
    // + 3 = 8 bytes.
    feed(kcp, 1, 1, "bb");
    EXPECT_EQ(kcp->peeksize(), 8);
    ASSERT_EQ(kcp->recv(buf, sizeof buf), 8);
    EXPECT_EQ(std::string(buf, 8), "aaabbccc");
    EXPECT_EQ(kcp->recv(buf, sizeof buf), -1);
    Control::destroy(kcp);
}

TEST(KcpRecv, SmallBufferRefusesAndPeekKeepsTheMessage) {
    Control* kcp = Control::create(9, nullptr, agent_profile());
    feed(kcp, 0, 0, std::string(200, 'p'));
    std::vector<char> small(100), big(300);
    // A buffer that is too small gives -3 and takes nothing, so the message can still be read
    // afterwards.
    EXPECT_EQ(kcp->recv(small.data(), 100), -3);
    EXPECT_EQ(kcp->peeksize(), 200);
    // A negative length peeks: its magnitude is the buffer size, so -200 just fits the 200 bytes
    // and -199 below does not. The message stays queued either way.
    EXPECT_EQ(kcp->recv(big.data(), -200), 200);
    EXPECT_EQ(big[199], 'p');
    EXPECT_EQ(kcp->peeksize(), 200);
    EXPECT_EQ(kcp->recv(big.data(), -199), -3);
    EXPECT_EQ(kcp->recv(big.data(), 300), 200);
    EXPECT_EQ(kcp->peeksize(), -1);
    Control::destroy(kcp);
}

struct Sink {
    int calls = 0;
    std::string bytes;
    static void take(void* ctx, const char* data, uint32_t len) {
        auto* s = static_cast<Sink*>(ctx);
        ++s->calls;
        s->bytes.append(data, len);
    }
};

TEST(KcpRecv, ReceiveToCallback) {
    Control* kcp = Control::create(9, nullptr, drevik_profile());
    Sink sink;
    EXPECT_EQ(kcp->recv_to(&sink, Sink::take), -1);
    EXPECT_EQ(sink.calls, 0);
    feed(kcp, 0, 2, "one");
    feed(kcp, 1, 1, "two");
    EXPECT_EQ(kcp->recv_to(&sink, Sink::take), -2);
    EXPECT_EQ(sink.calls, 0);
    feed(kcp, 2, 0, "three");
    feed(kcp, 3, 0, "next");
    // The callback runs once per fragment, 3 + 3 + 5 = 11 bytes, and the hand-over ends at the
    // fragment with frg 0, so the next message stays queued.
    EXPECT_EQ(kcp->recv_to(&sink, Sink::take), 11);
    EXPECT_EQ(sink.calls, 3);
    EXPECT_EQ(sink.bytes, "onetwothree");
    EXPECT_EQ(kcp->nrcv_que, 1u);
    EXPECT_EQ(kcp->recv_to(nullptr, nullptr), 4) << "without a callback the message is dropped";
    EXPECT_EQ(kcp->nrcv_que, 0u);
    Control::destroy(kcp);
}

TEST(KcpRecv, FullQueueAnnouncesItsWindowOnceDrained) {
    for (bool to_callback : {false, true}) {
        Capture cap;
        Control* kcp = Control::create(9, &cap, agent_profile());
        kcp->output = capture_output;
        // The receive window is 32: segments 0 to 31 fill the queue, and number 32 is accepted but
        // stays in the receive buffer.
        for (uint32_t sn = 0; sn < 33; ++sn) feed(kcp, sn, 0, "m");
        EXPECT_EQ(kcp->nrcv_que, 32u);
        EXPECT_EQ(kcp->nrcv_buf, 1u) << "the 33rd waits for room";
        // Flushes the pending acknowledgements, so that they don't mix with the window
        // announcement checked later.
        kcp->update(0);
        cap.clear();
        char buf[4];
        if (to_callback)
            EXPECT_EQ(kcp->recv_to(nullptr, nullptr), 1);
        else
            EXPECT_EQ(kcp->recv(buf, 4), 1);
        EXPECT_EQ(kcp->nrcv_que, 32u) << "the waiting segment moved up";
        EXPECT_EQ(kcp->probe, 0u) << "still full";
        if (to_callback)
            EXPECT_EQ(kcp->recv_to(nullptr, nullptr), 1);
        else
            EXPECT_EQ(kcp->recv(buf, 4), 1);
        // The queue was full before this read and holds 31 after it, with nothing waiting to
        // refill it, so the sender has to be told that there is room again.
        EXPECT_EQ(kcp->probe, ostrel::kcp::kAskTell);
        kcp->update(100);
        ASSERT_EQ(cap.datagrams.size(), 1u);
        auto segs = parse(cap.datagrams[0]);
        ASSERT_FALSE(segs.empty());
        EXPECT_EQ(segs.back().h.cmd, ostrel::kcp::kCmdWins);
        // The announced window is the free room: 32 - 31 = 1.
        EXPECT_EQ(segs.back().h.wnd, 1u);
        Control::destroy(kcp);
    }
}

struct WindowRow {
    const char* name;
    Profile p;
    int snd, rcv;
    uint32_t want_snd, want_rcv;
};

// drevik raises a receive window of 64 to its minimum of 128 but takes a send window of 64 as it
// is. Its row with 0 and -5 changes nothing, and the call still returns 0.
TEST(KcpSettings, WindowSizeByProfile) {
    const WindowRow table[] = {
        {"drevik 64", drevik_profile(), 64, 64, 64, 128},
        {"drevik 1024", drevik_profile(), 1024, 1024, 1024, 1024},
        {"drevik keeps on <= 0", drevik_profile(), 0, -5, 128, 128},
        {"agent sets both", agent_profile(), 64, 48, 64, 48},
    };
    for (const auto& row : table) {
        Control* kcp = Control::create(1, nullptr, row.p);
        EXPECT_EQ(kcp->wndsize(row.snd, row.rcv), 0);
        EXPECT_EQ(kcp->snd_wnd, row.want_snd) << row.name;
        EXPECT_EQ(kcp->rcv_wnd, row.want_rcv) << row.name;
        Control::destroy(kcp);
    }
}

TEST(KcpSettings, CreationValuesAndSetters) {
    Control* g = Control::create(5, nullptr, drevik_profile());
    Control* a = Control::create(5, nullptr, agent_profile());
    EXPECT_EQ(g->snd_wnd, 128u);
    EXPECT_EQ(g->rmt_wnd, 128u);
    EXPECT_EQ(g->dead_link, 20u);
    EXPECT_EQ(g->fastlimit, 5);
    EXPECT_EQ(a->snd_wnd, 32u);
    EXPECT_EQ(a->dead_link, 10u);
    for (Control* k : {g, a}) {
        EXPECT_EQ(k->mtu, 1400u);
        // 1400 less the 24-byte segment header; 576 below gives 552 the same way.
        EXPECT_EQ(k->mss, 1376u);
        EXPECT_EQ(k->rx_rto, 200);
        EXPECT_EQ(k->rx_minrto, 100);
        EXPECT_EQ(k->interval, 100u);
        EXPECT_EQ(k->ssthresh, 2u);
        // The arguments are nodelay, interval, resend and nocwnd. The interval is held within 10
        // to 5000 ms, so 3 becomes 10 and 9000 becomes 5000; -1 leaves a setting as it was.
        k->set_nodelay(1, 3, 2, 1);
        EXPECT_EQ(k->rx_minrto, 30);
        EXPECT_EQ(k->interval, 10u);
        EXPECT_EQ(k->fastresend, 2);
        EXPECT_EQ(k->nocwnd, 1);
        k->set_nodelay(-1, 9000, -1, -1);
        EXPECT_EQ(k->nodelay, 1u);
        EXPECT_EQ(k->interval, 5000u);
        k->set_nodelay(0, -1, -1, -1);
        EXPECT_EQ(k->rx_minrto, 100);
        EXPECT_EQ(k->setmtu(49), -1);
        EXPECT_EQ(k->setmtu(576), 0);
        EXPECT_EQ(k->mss, 552u);
    }
    Control::destroy(g);
    Control::destroy(a);
}

TEST(KcpSettings, ShrinkingMtuWithQueuedSegmentsStaysInsideTheBuffer) {
    Capture cap;
    Control* kcp = Control::create(1, &cap, agent_profile());
    kcp->output = capture_output;
    // Turns the congestion window off, so that all three segments leave in the first flush.
    kcp->set_nodelay(-1, -1, -1, 1);
    std::vector<char> body(4000, 's');
    ASSERT_EQ(kcp->send(body.data(), 4000), 0);  // cut at mss 1376
    ASSERT_EQ(kcp->setmtu(60), 0);
    kcp->update(0);
    // The queued pieces keep their 1376, 1376 and 1248 bytes. With the mtu at 60 no two share a
    // datagram, and the first still measures 1376 + 24 = 1400 bytes, so the output buffer must
    // hold more than the new mtu.
    ASSERT_EQ(cap.datagrams.size(), 3u);
    EXPECT_EQ(cap.datagrams[0].size(), 1400u);
    Control::destroy(kcp);
}

TEST(KcpRecv, AcknowledgementDroppedWhenItsListCannotGrow) {
    Profile p = agent_profile();
    p.allocator = FailingAllocator::get();
    Capture cap;
    Control* kcp = Control::create(9, &cap, p);
    kcp->output = capture_output;
    // Eight pairs fit the first list; the ninth needs a larger one.
    for (uint32_t sn = 0; sn < 8; ++sn) feed(kcp, sn, 0, "d");
    FailingAllocator::arm(1);  // the list growth fails, the 9th segment's copy succeeds
    feed(kcp, 8, 0, "d");
    FailingAllocator::arm(-1);
    EXPECT_EQ(kcp->ackcount, 8u);
    EXPECT_EQ(kcp->nrcv_que, 9u) << "the data itself is kept";
    feed(kcp, 9, 0, "d");
    EXPECT_EQ(kcp->ackcount, 9u) << "later acknowledgements are listed again";
    kcp->update(0);
    ASSERT_EQ(cap.datagrams.size(), 1u);
    auto segs = parse(cap.datagrams[0]);
    ASSERT_EQ(segs.size(), 9u);
    // The acknowledgement of segment 8 is the missing one: 0 to 7 were in the first list, and 9
    // was added when the growth succeeded on the second try.
    EXPECT_EQ(segs[7].h.sn, 7u);
    EXPECT_EQ(segs[8].h.sn, 9u);
    Control::destroy(kcp);
    EXPECT_EQ(FailingAllocator::live, 0);
}

}  // namespace
}  // namespace kcptest
