// Segment bytes on the wire and the refusal of malformed datagrams.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "kcp_test_support.h"

namespace kcptest {
namespace {

using Bytes24 = std::array<unsigned char, 24>;

// Copies without a bounds check: the datagram must hold 24 bytes from offset on, so check its size
// or parse it first.
Bytes24 header_of(const std::vector<char>& datagram, size_t offset = 0) {
    Bytes24 out{};
    std::memcpy(out.data(), datagram.data() + offset, 24);
    return out;
}

// One control block whose output lands in cap. The control block is given the address of cap, so a
// Block must stay where it was built. The destructor body destroys kcp before the members go, so
// cap outlives it.
struct Block {
    Capture cap;
    Control* kcp;
    explicit Block(const Profile& p = agent_profile()) {
        kcp = Control::create(0x11223344, &cap, p);
        kcp->output = capture_output;
    }
    ~Block() { Control::destroy(kcp); }
    // Sets the capture's clock before update, so that datagrams sent during the update meet the
    // same time in both.
    void tick(uint32_t t) {
        cap.now = t;
        kcp->update(t);
    }
};

// A header the Block accepts: its conversation number and an open window of 32. Tests change one
// field at a time from here, so a refusal can be traced to that field.
SegmentHeader from_peer(uint8_t cmd) {
    SegmentHeader h;
    h.conv = 0x11223344;
    h.cmd = cmd;
    h.wnd = 32;
    return h;
}

TEST(KcpWire, DataAndAcknowledgementBytes) {
    Block b;
    b.kcp->set_nodelay(-1, -1, -1, 1);  // no congestion window: both fragments go at once
    SegmentHeader push = from_peer(ostrel::kcp::kCmdPush);
    push.ts = 0x0A0B0C0D;
    // 25 is the 24-byte header plus one byte of payload. The temporary vector from encode lives
    // until input has returned.
    ASSERT_EQ(b.kcp->input(encode(push, {'x'}).data(), 25), 0);
    // One byte more than the 1376 that fit behind a header in a 1400-byte datagram, so the message
    // splits into 1376 and 1.
    std::vector<char> msg(1377, 'm');
    ASSERT_EQ(b.kcp->send(msg.data(), 1377), 0);
    b.tick(0x01020304);

    // Acknowledgement alone (the first data segment fills a datagram), then
    // one datagram per data segment.
    ASSERT_EQ(b.cap.datagrams.size(), 3u);
    EXPECT_EQ(b.cap.datagrams[0].size(), 24u);
    // Fields are little-endian. The window is 31 because the received 'x' is still unread in a
    // window of 32, the timestamp echoes the one pushed, and una is 1 because segment 0 has
    // arrived.
    const Bytes24 ack = {0x44, 0x33, 0x22, 0x11, 82, 0, 31, 0,  0x0D, 0x0C, 0x0B, 0x0A,
                         0,    0,    0,    0,    1,  0, 0,  0,  0,    0,    0,    0};
    EXPECT_EQ(header_of(b.cap.datagrams[0]), ack);

    ASSERT_EQ(b.cap.datagrams[1].size(), 1400u);
    // The byte after the command counts the fragments still to come: 1 here, 0 in the last one.
    // The timestamp is the tick's time, and the length 0x0560 is 1376.
    const Bytes24 first = {0x44, 0x33, 0x22, 0x11, 81, 1, 31, 0,  0x04, 0x03, 0x02, 0x01,
                           0,    0,    0,    0,    1,  0, 0,  0,  0x60, 0x05, 0,    0};
    EXPECT_EQ(header_of(b.cap.datagrams[1]), first);
    EXPECT_EQ(b.cap.datagrams[1][24], 'm');

    ASSERT_EQ(b.cap.datagrams[2].size(), 25u);
    const Bytes24 last = {0x44, 0x33, 0x22, 0x11, 81, 0, 31, 0, 0x04, 0x03, 0x02, 0x01,
                          1,    0,    0,    0,    1,  0, 0,  0, 1,    0,    0,    0};
    EXPECT_EQ(header_of(b.cap.datagrams[2]), last);
}

TEST(KcpWire, WindowProbeAndWindowSizeBytes) {
    Block b;
    SegmentHeader closed = from_peer(ostrel::kcp::kCmdWins);
    closed.wnd = 0;
    ASSERT_EQ(b.kcp->input(encode(closed).data(), 24), 0);
    // This tick only starts the probe wait. The single datagram counted below covers both ticks,
    // so a probe sent already here would fail the test.
    b.tick(1000);
    b.tick(8000);  // 7000 ms after the window was seen closed
    ASSERT_EQ(b.cap.datagrams.size(), 1u);
    const Bytes24 wask = {0x44, 0x33, 0x22, 0x11, 83, 0, 32, 0, 0, 0, 0, 0,
                          0,    0,    0,    0,    0,  0, 0,  0, 0, 0, 0, 0};
    EXPECT_EQ(header_of(b.cap.datagrams[0]), wask);

    b.cap.clear();
    SegmentHeader ask = from_peer(ostrel::kcp::kCmdWask);
    // A non-zero window reopens the peer, so the next tick has only answers to send and no further
    // probe.
    ask.wnd = 5;
    ASSERT_EQ(b.kcp->input(encode(ask).data(), 24), 0);
    SegmentHeader push = from_peer(ostrel::kcp::kCmdPush);
    push.wnd = 5;
    ASSERT_EQ(b.kcp->input(encode(push, {'a', 'b'}).data(), 26), 0);  // rcv_nxt 1, window 31
    b.tick(8100);
    ASSERT_EQ(b.cap.datagrams.size(), 1u);
    auto segs = parse(b.cap.datagrams[0]);
    ASSERT_EQ(segs.size(), 2u);  // the acknowledgement, then the window
    const Bytes24 wins = {0x44, 0x33, 0x22, 0x11, 84, 0, 31, 0, 0, 0, 0, 0,
                          0,    0,    0,    0,    1,  0, 0,  0, 0, 0, 0, 0};
    // Offset 24 skips the acknowledgement, which is a bare header without payload.
    EXPECT_EQ(header_of(b.cap.datagrams[0], 24), wins);
}

struct BadDatagram {
    const char* name;
    std::vector<char> bytes;
    int expected;
};

TEST(KcpWire, MalformedDatagramsAreRefused) {
    SegmentHeader push = from_peer(ostrel::kcp::kCmdPush);
    std::vector<char> long_len = encode(push, {'a', 'b', 'c'});
    // Byte 20 is the low byte of the little-endian length.
    long_len[20] = 10;  // claims 10 bytes, 3 follow
    SegmentHeader foreign = push;
    foreign.conv = 0x11223345;
    SegmentHeader unknown = push;
    unknown.cmd = 85;
    std::vector<char> negative = encode(push);
    // Byte 23 is the top byte of the length, so 0x80 sets the sign bit of the 32-bit value.
    negative[23] = static_cast<char>(0x80);

    const BadDatagram table[] = {
        {"23 bytes", std::vector<char>(23, 0), -1},
        {"foreign conv", encode(foreign, {'x'}), -1},
        {"len past the end", long_len, -2},
        {"negative len", negative, -2},
        {"cmd 85", encode(unknown), -3},
    };
    // A fresh Block for each row, so state left by one datagram cannot hide the effect of another.
    for (const auto& row : table) {
        Block b;
        EXPECT_EQ(b.kcp->input(row.bytes.data(), static_cast<long>(row.bytes.size())), row.expected)
            << row.name;
        EXPECT_EQ(b.kcp->rcv_nxt, 0u) << row.name;
        EXPECT_EQ(b.kcp->peeksize(), -1) << row.name;
    }
    Block b;
    EXPECT_EQ(b.kcp->input(nullptr, 100), -1);
}

TEST(KcpWire, SegmentsBeforeTheBadOneKeepTheirEffect) {
    SegmentHeader bad_cmd = from_peer(85);
    SegmentHeader bad_conv = from_peer(ostrel::kcp::kCmdPush);
    bad_conv.conv = 1;
    SegmentHeader bad_len = from_peer(ostrel::kcp::kCmdPush);
    std::vector<char> cut = encode(bad_len, {'z', 'z'});
    // The header still claims two bytes while one follows, which gives -2.
    cut.pop_back();
    const std::pair<std::vector<char>, int> tails[] = {{encode(bad_cmd), -3}, {encode(bad_conv), -1}, {cut, -2}};
    for (const auto& [tail, rc] : tails) {
        Block b;
        b.kcp->set_nodelay(-1, -1, -1, 1);
        ASSERT_EQ(b.kcp->send("q", 1), 0);
        b.tick(100);  // our segment sn 0 is out
        ASSERT_EQ(b.kcp->nsnd_buf, 1u);

        SegmentHeader ack = from_peer(ostrel::kcp::kCmdAck);
        ack.sn = 0;
        ack.ts = 100;
        // With una 0 the header acknowledges nothing by itself, so segment 0 can only leave the
        // send buffer through ack.sn.
        ack.una = 0;
        // Differs from the 32 of from_peer, so the check of rmt_wnd shows that the window of these
        // headers was taken over although input returned an error.
        ack.wnd = 77;
        SegmentHeader push = from_peer(ostrel::kcp::kCmdPush);
        push.wnd = 77;
        std::vector<char> d = encode(ack);
        auto p = encode(push, {'o', 'k'});
        d.insert(d.end(), p.begin(), p.end());
        d.insert(d.end(), tail.begin(), tail.end());
        EXPECT_EQ(b.kcp->input(d.data(), static_cast<long>(d.size())), rc);

        EXPECT_EQ(b.kcp->nsnd_buf, 0u) << "acknowledged segment stays acknowledged";
        EXPECT_EQ(b.kcp->rmt_wnd, 77u);
        char buf[8];
        EXPECT_EQ(b.kcp->recv(buf, sizeof buf), 2);
        EXPECT_EQ(std::string(buf, 2), "ok");
        // Drops the datagram that carried "q", so that only what the second tick sends is counted.
        b.cap.clear();
        b.tick(200);
        ASSERT_EQ(b.cap.datagrams.size(), 1u);
        auto segs = parse(b.cap.datagrams[0]);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0].h.cmd, ostrel::kcp::kCmdAck) << "the data before the bad segment is acknowledged";
    }
}

TEST(KcpWire, SequenceNumbersFarOutsideTheWindowChangeNothing) {
    Block b;
    // With rcv_nxt 0 and a window of 32, numbers 0 to 31 are acceptable. 32 is the first one past
    // the end, and 0xFFFFFFFF is the one just before rcv_nxt when numbers wrap. Input still
    // returns 0: a number outside the window is no malformed datagram.
    for (uint32_t sn : {32u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
        SegmentHeader push = from_peer(ostrel::kcp::kCmdPush);
        push.sn = sn;
        ASSERT_EQ(b.kcp->input(encode(push, {'x'}).data(), 25), 0);
    }
    EXPECT_EQ(b.kcp->nrcv_buf, 0u);
    EXPECT_EQ(b.kcp->nrcv_que, 0u);
    EXPECT_EQ(b.kcp->rcv_nxt, 0u);

    // An una or ack beyond what we sent acknowledges only what exists.
    ASSERT_EQ(b.kcp->send("abc", 3), 0);
    b.kcp->set_nodelay(-1, -1, -1, 1);
    b.tick(100);
    SegmentHeader ack = from_peer(ostrel::kcp::kCmdAck);
    ack.sn = 12345;
    ack.una = 0x7FFFFFFF;
    ASSERT_EQ(b.kcp->input(encode(ack).data(), 24), 0);
    EXPECT_EQ(b.kcp->nsnd_buf, 0u);
    // Only segment 0 was sent, so snd_una has to stop at 1. If it took over 0x7FFFFFFF from the
    // header, it would lie far ahead of snd_nxt and upset the window arithmetic of later sends;
    // the "def" below shows that sending still works.
    EXPECT_EQ(b.kcp->snd_una, b.kcp->snd_nxt);
    ASSERT_EQ(b.kcp->send("def", 3), 0);
    b.tick(200);
    EXPECT_EQ(b.kcp->nsnd_buf, 1u);
}

}  // namespace
}  // namespace kcptest
