/*
 * Checks a byte ring whose Write and Read move as much as fits and return that count, so a caller
 * has to retry the rest. Two tests work on one thread at the edges: full, empty, data across the
 * end, and position counters running over. The last one streams from a producer thread to a
 * consumer with no lock around the ring, and checks each byte against a formula of its position.
 */
#include "baselib/ringbuffer/ringbuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace pellwin {
namespace {

std::vector<uint8_t> seq(size_t n, uint8_t from = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(RingBuffer, EdgeList) {
    RingBuffer rb(8);
    auto ten = seq(10);
    EXPECT_EQ(rb.Write(ten.data(), 10), 8u);
    uint8_t out[16];
    EXPECT_EQ(rb.Read(out, 16), 8u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), seq(8));
    EXPECT_EQ(rb.Read(out, 16), 0u);  // empty

    // Wrap: 5 in, 5 out, then 6 in across the end.
    EXPECT_EQ(rb.Write(ten.data(), 5), 5u);
    EXPECT_EQ(rb.Read(out, 5), 5u);
    auto six = seq(6, 100);
    EXPECT_EQ(rb.Write(six.data(), 6), 6u);
    // Six of the 8 bytes are taken, so only 100 and 101 of this write fit. The whole capacity is
    // usable; no slot is kept free.
    EXPECT_EQ(rb.Write(six.data(), 6), 2u);
    EXPECT_EQ(rb.Write(six.data(), 6), 0u);  // full
    EXPECT_EQ(rb.Read(out, 16), 8u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{100, 101, 102, 103, 104, 105, 100, 101}));
    EXPECT_EQ(RingBuffer(1000).Size(), 1024u);
    EXPECT_EQ(RingBuffer(1024).Size(), 1024u);
}

TEST(RingBuffer, CountersWrapAt2To64) {
    // The counters start six short of wrapping to 0, so the first round of 11 bytes already
    // crosses that point.
    RingBuffer rb(16, UINT64_MAX - 5);
    std::vector<uint8_t> got;
    uint8_t next = 0;
    for (int round = 0; round < 10; ++round) {
        auto chunk = seq(11, next);
        next = static_cast<uint8_t>(next + 11);
        ASSERT_EQ(rb.Write(chunk.data(), chunk.size()), 11u);
        uint8_t out[16];
        size_t n = rb.Read(out, sizeof out);
        got.insert(got.end(), out, out + n);
    }
    EXPECT_EQ(got, seq(110));
}

TEST(RingBuffer, HundredMegabyteStreamArrivesExact) {
    RingBuffer rb(1 << 16);
    const size_t total = 100u * 1024 * 1024;
    std::thread producer([&] {
        uint8_t buf[4096];
        size_t sent = 0;
        while (sent < total) {
            size_t n = std::min(sizeof buf, total - sent);
            // The value follows from the place in the stream, so a lost, repeated or swapped piece
            // shows up as a mismatch. The pattern repeats only every 256 bytes.
            for (size_t i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>((sent + i) * 31 + 7);
            size_t off = 0;
            while (off < n) {
                size_t k = rb.Write(buf + off, n - off);
                if (k == 0) std::this_thread::yield();
                off += k;
            }
            sent += n;
        }
    });
    size_t got = 0;
    bool exact = true;
    // A different size from the producer's 4096, so that reads and writes do not keep meeting at
    // the same boundaries.
    uint8_t buf[3000];
    while (got < total) {
        size_t k = rb.Read(buf, sizeof buf);
        // 0 means empty for now, not the end of the stream; only the byte total ends the loop.
        if (k == 0) {
            std::this_thread::yield();
            continue;
        }
        for (size_t i = 0; i < k; ++i)
            if (buf[i] != static_cast<uint8_t>((got + i) * 31 + 7)) exact = false;
        got += k;
    }
    producer.join();
    EXPECT_TRUE(exact);
    EXPECT_EQ(got, total);
}

}  // namespace
}  // namespace pellwin
