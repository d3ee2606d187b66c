// Cutting messages into fragments: the plain send and the gathering send
// with its per-block numbering.
#include <gtest/gtest.h>

#include <numeric>

#include "kcp_test_support.h"

namespace kcptest {
namespace {

using ostrel::kcp::QueueNode;
using ostrel::kcp::Segment;

struct Queued {
    uint32_t frg;
    uint32_t len;
    uint64_t app_ts;
    std::vector<char> data;
};

// Copies the fields and bytes of the queued segments, oldest first, without taking any from the
// queue. The copies stay valid after the block is destroyed.
std::vector<Queued> send_queue_of(Control* kcp) {
    std::vector<Queued> out;
    for (QueueNode* n = kcp->snd_queue.first(); n != kcp->snd_queue.end(); n = n->next) {
        const Segment* s = Segment::of(n);
        out.push_back({s->frg, s->len, s->app_ts,
                       std::vector<char>(s->data(), s->data() + s->len)});
    }
    return out;
}

// Distance between the marks, in bytes of the message. It is no multiple of the 1376-byte mss (25
// segments hold 34,400), so the first mark falls inside a segment.
constexpr int kBlock = 34816;

// frg_at samples the places around the start and end of the runs; the countdown loop in the test
// covers the steps between.
struct GatherRow {
    int total;
    size_t segments;
    std::vector<std::pair<size_t, uint32_t>> frg_at;  // segment index -> frg
};

// The segment that crosses a multiple of kBlock, or ends the message, gets frg 0, and the next one
// starts a new countdown. In the last row segment 50 covers bytes 68,800 to 70,175 and so crosses
// the second mark at 69,632: segment 26 starts at 50 - 26 = 24, and segment 51 at 72 - 51 = 21.
TEST(KcpSendGather, FragmentNumbersRestartAtEveryBlockMark) {
    const GatherRow table[] = {
        {0, 1, {{0, 0}}},
        {1376, 1, {{0, 0}}},
        {1377, 2, {{0, 1}, {1, 0}}},
        {34816, 26, {{0, 25}, {24, 1}, {25, 0}}},
        // 100,000 bytes: byte 33,024 starts segment 24, 34,400 segment 25
        // (it crosses 34,816), 35,776 segment 26.
        {100000, 73, {{0, 25}, {24, 1}, {25, 0}, {26, 24}, {50, 0}, {51, 21}, {72, 0}}},
    };
    for (const auto& row : table) {
        Control* kcp = Control::create(1, nullptr, drevik_profile());
        std::vector<char> body(static_cast<size_t>(row.total));
        // The values repeat every 256 bytes, and 1376 is 96 past a multiple of 256, so two swapped
        // neighbours would make joined differ from body.
        std::iota(body.begin(), body.end(), 0);
        const char* bufs[] = {body.data()};
        const uint32_t lens[] = {static_cast<uint32_t>(row.total)};
        ASSERT_EQ(kcp->send_gather(bufs, lens, 1, row.total, 4242, kBlock), 0) << row.total;
        auto q = send_queue_of(kcp);
        ASSERT_EQ(q.size(), row.segments) << row.total;
        EXPECT_EQ(kcp->nsnd_que, row.segments);
        for (auto [index, frg] : row.frg_at) EXPECT_EQ(q[index].frg, frg) << row.total << " segment " << index;
        // Every run counts down by one to 0.
        for (size_t i = 0; i + 1 < q.size(); ++i)
            if (q[i].frg != 0) {
                EXPECT_EQ(q[i + 1].frg, q[i].frg - 1) << row.total << " at " << i;
            }
        EXPECT_EQ(q.back().frg, 0u);
        std::vector<char> joined;
        for (const auto& s : q) {
            // The application's time is on every segment of the message, whichever of them
            // has_segment_older_than() later looks at.
            EXPECT_EQ(s.app_ts, 4242u);
            joined.insert(joined.end(), s.data.begin(), s.data.end());
        }
        EXPECT_EQ(joined, body) << row.total;
        Control::destroy(kcp);
    }
}

TEST(KcpSendGather, FragmentsAreTheConcatenationOfTheBuffers) {
    Control* kcp = Control::create(1, nullptr, drevik_profile());
    std::vector<std::vector<char>> parts;
    for (size_t n : {14u, 9u, 2000u, 1500u}) {
        std::vector<char> p(n);
        // Each buffer starts at a different byte value, so bytes taken from the wrong one show up.
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(n * 7 + i * 13);
        parts.push_back(p);
    }
    // Entries without a pointer or with length 0 contribute nothing.
    const char* bufs[] = {parts[0].data(), nullptr, parts[1].data(), parts[2].data(), "ignored", parts[3].data()};
    const uint32_t lens[] = {14, 50, 9, 2000, 0, 1500};
    // The 50 bytes claimed for the null entry are not counted; adding them would pad the last
    // segment with 50 zeros.
    const int total = 14 + 9 + 2000 + 1500;
    ASSERT_EQ(kcp->send_gather(bufs, lens, 6, total, 1, kBlock), 0);
    std::vector<char> expected;
    for (const auto& p : parts) expected.insert(expected.end(), p.begin(), p.end());
    auto q = send_queue_of(kcp);
    // 3523 bytes make segments of 1376, 1376 and 771. The middle one takes 647 bytes from the
    // 2000-byte buffer, whose data ends at offset 2023, and 729 from the next.
    ASSERT_EQ(q.size(), 3u);
    std::vector<char> joined;
    for (const auto& s : q) joined.insert(joined.end(), s.data.begin(), s.data.end());
    EXPECT_EQ(joined, expected);
    // The second segment spans the end of the 2000-byte buffer and the start of the 1500-byte one.
    EXPECT_EQ(std::vector<char>(q[1].data.begin(), q[1].data.end()),
              std::vector<char>(expected.begin() + 1376, expected.begin() + 2752));
    Control::destroy(kcp);
}

TEST(KcpSendGather, NegativeTotalAndShortBuffers) {
    Control* kcp = Control::create(1, nullptr, drevik_profile());
    const char* bufs[] = {"abc"};
    const uint32_t lens[] = {3};
    EXPECT_EQ(kcp->send_gather(bufs, lens, 1, -1, 0, kBlock), -1);
    EXPECT_EQ(kcp->nsnd_que, 0u);
    // A total above what the buffers hold is padded with zeros, never read past them.
    ASSERT_EQ(kcp->send_gather(bufs, lens, 1, 6, 0, kBlock), 0);
    auto q = send_queue_of(kcp);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].data, (std::vector<char>{'a', 'b', 'c', 0, 0, 0}));
    Control::destroy(kcp);
}

// 100,000 bytes need 73 segments with an allocation each, so the rounds fail the first, the
// second, a middle and the very last one. In the last round 72 finished segments have to be
// released again.
TEST(KcpSendGather, AllocationFailureQueuesNothingAndLeaksNothing) {
    Profile p = drevik_profile();
    p.allocator = FailingAllocator::get();
    std::vector<char> body(100000, 'b');
    const char* bufs[] = {body.data()};
    const uint32_t lens[] = {100000};
    for (long nth : {1L, 2L, 40L, 73L}) {
        Control* kcp = Control::create(1, nullptr, p);
        ASSERT_NE(kcp, nullptr);
        // Read after creation, so it includes what the block itself holds; the one segment of the
        // first message accounts for the + 1 below.
        const long live_before = FailingAllocator::live;
        ASSERT_EQ(kcp->send("first", 5), 0);
        // Armed only after the first message is queued, so that the count starts with the
        // gathering send.
        FailingAllocator::arm(nth);
        EXPECT_EQ(kcp->send_gather(bufs, lens, 1, 100000, 0, kBlock), -2) << nth;
        FailingAllocator::arm(-1);
        EXPECT_EQ(kcp->nsnd_que, 1u) << nth;
        EXPECT_EQ(FailingAllocator::live, live_before + 1) << nth;
        Control::destroy(kcp);
    }
    EXPECT_EQ(FailingAllocator::live, 0);
}

struct SendLimitRow {
    const char* profile;
    Profile p;
    int fragments;
    int expected;
};

// Bodies are exactly fragments times mss long, which puts the rows right at the limit and one
// fragment past it. A refused message queues nothing at all, not even the fragments that would
// have fitted.
TEST(KcpSend, FragmentLimitAndLengthChecksByProfile) {
    const SendLimitRow table[] = {
        {"drevik", drevik_profile(), 127, 0},
        {"drevik", drevik_profile(), 128, -2},
        {"agent", agent_profile(), 255, 0},
        {"agent", agent_profile(), 256, -2},
    };
    for (const auto& row : table) {
        Control* kcp = Control::create(1, nullptr, row.p);
        std::vector<char> body(static_cast<size_t>(row.fragments) * kcp->mss);
        EXPECT_EQ(kcp->send(body.data(), static_cast<int>(body.size())), row.expected)
            << row.profile << " " << row.fragments;
        EXPECT_EQ(kcp->nsnd_que, row.expected == 0 ? static_cast<uint32_t>(row.fragments) : 0u);
        EXPECT_EQ(kcp->send(body.data(), -1), -1);
        Control::destroy(kcp);
    }
    // The sizes of a plain send: one empty segment for 0 bytes; 3000 bytes -> 2, 1, 0.
    Control* kcp = Control::create(1, nullptr, agent_profile());
    ASSERT_EQ(kcp->send(nullptr, 0), 0);
    std::vector<char> body(3000, 'x');
    ASSERT_EQ(kcp->send(body.data(), 3000), 0);
    auto q = send_queue_of(kcp);
    // The empty message sits at index 0, so the 3000-byte one occupies 1 to 3 with 1376, 1376 and
    // 248 bytes.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].len, 0u);
    EXPECT_EQ(q[0].frg, 0u);
    EXPECT_EQ(q[1].frg, 2u);
    EXPECT_EQ(q[2].frg, 1u);
    EXPECT_EQ(q[3].frg, 0u);
    EXPECT_EQ(q[1].len + q[2].len + q[3].len, 3000u);
    EXPECT_EQ(kcp->waitsnd(), 4);
    Control::destroy(kcp);
}

TEST(KcpSend, OldSegmentTestLooksAtTheSendBufferOnly) {
    Capture cap;
    Control* kcp = Control::create(1, &cap, drevik_profile());
    kcp->output = capture_output;
    const char* bufs[] = {"abc"};
    const uint32_t lens[] = {3};
    ASSERT_EQ(kcp->send_gather(bufs, lens, 1, 3, 5000, kBlock), 0);
    EXPECT_FALSE(kcp->has_segment_older_than(6000)) << "still in the send queue";
    // The first flush finds a congestion window of 0 and sends nothing, so the segment reaches the
    // send buffer only at the next flush, 100 ms later. With no acknowledgement it stays there for
    // the checks.
    kcp->update(0);
    kcp->update(100);  // cwnd opens to 1 after the first flush
    ASSERT_EQ(kcp->nsnd_buf, 1u);
    EXPECT_FALSE(kcp->has_segment_older_than(5000)) << "equal is not older";
    // What is compared is the time 5000 given to send_gather(), not the clock value of 100 at
    // which the segment was sent.
    EXPECT_TRUE(kcp->has_segment_older_than(5001));
    Control::destroy(kcp);
}

}  // namespace
}  // namespace kcptest
