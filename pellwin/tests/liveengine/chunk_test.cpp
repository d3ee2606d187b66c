// The chunk stream: messages across chunks and header types, extended
// timestamps, the peer's chunk size, fed in any cut; and the limits that
// close a connection.
#include "liveengine/rtmp/chunk.h"

#include <gtest/gtest.h>

#include <random>

namespace pellwin::liveengine::rtmp {
namespace {

Bytes body(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i);
    return b;
}

Bytes setChunkSize(uint32_t size) {
    Bytes b{static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
            static_cast<uint8_t>(size)};
    return ChunkMessage(2, 0, kSetChunkSize, 0, b, kDefaultChunkSize);
}

TEST(ChunkReader, WriterAndReaderAgreeInEveryCut) {
    // Default chunk size first, then the peer raises it to 4096.
    Bytes wire = ChunkMessage(3, 0, kCommandAmf0, 0, body(300, 1), kDefaultChunkSize);
    Append(wire, setChunkSize(4096));
    Append(wire, ChunkMessage(6, 40, kVideo, 1, body(10000, 2)));
    Append(wire, ChunkMessage(4, 0x1000000, kAudio, 1, body(5000, 3)));  // extended timestamp
    Append(wire, ChunkMessage(400, 7, kDataAmf0, 1, body(10, 4)));       // 3-byte basic header
    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        ChunkReader r;
        std::vector<Message> got;
        size_t pos = 0;
        while (pos < wire.size()) {
            size_t n = std::min<size_t>(wire.size() - pos, round == 0 ? 1 : 1 + rng() % 3000);
            ASSERT_TRUE(r.Feed(wire.data() + pos, n, got).ok());
            pos += n;
        }
        ASSERT_EQ(got.size(), 5u);
        EXPECT_EQ(got[0].payload, body(300, 1));
        EXPECT_EQ(got[1].typeId, kSetChunkSize);
        EXPECT_EQ(r.ChunkSize(), 4096u);
        EXPECT_EQ(got[2].payload, body(10000, 2));
        EXPECT_EQ(got[2].timestamp, 40u);
        EXPECT_EQ(got[2].streamId, 1u);
        EXPECT_EQ(got[3].timestamp, 0x1000000u);
        EXPECT_EQ(got[3].payload, body(5000, 3));
        EXPECT_EQ(got[4].csid, 400u);
        EXPECT_EQ(r.Buffered(), 0u);
    }
}

TEST(ChunkReader, DeltaHeadersAddUp) {
    Bytes wire = ChunkMessage(4, 100, kAudio, 1, body(10, 0));
    // Type 1: delta 20, new length; type 2: delta 30; type 3: the same delta again.
    Append(wire, Bytes{0x44, 0, 0, 20, 0, 0, 5, kAudio, 1, 2, 3, 4, 5});
    Append(wire, Bytes{0x84, 0, 0, 30, 9, 9, 9, 9, 9});
    Append(wire, Bytes{0xC4, 7, 7, 7, 7, 7});
    ChunkReader r;
    std::vector<Message> got;
    ASSERT_TRUE(r.Feed(wire.data(), wire.size(), got).ok());
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].timestamp, 120u);
    EXPECT_EQ(got[1].payload.size(), 5u);
    EXPECT_EQ(got[2].timestamp, 150u);
    EXPECT_EQ(got[3].timestamp, 180u);
}

TEST(ChunkReader, BrokenStreams) {
    struct Row {
        const char* name;
        Bytes wire;
        const char* error;
    };
    Bytes tooMany;
    for (uint32_t cs = 3; cs < 3 + 65; ++cs) Append(tooMany, ChunkMessage(cs, 0, kAudio, 1, {1}));
    const Row rows[] = {
        {"type 3 on an unknown chunk stream", {0xC5, 1, 2, 3}, "rtmp: chunk header type 3 on unknown chunk stream 5"},
        {"type 1 on an unknown chunk stream", {0x45, 0, 0, 0, 0, 0, 1, 8}, "rtmp: chunk header type 1 on unknown chunk stream 5"},
        {"a message length of 2^24 - 1", {0x05, 0, 0, 0, 0xFF, 0xFF, 0xFF, 9, 1, 0, 0, 0},
         "rtmp: message length 16777215 over 8388608"},
        {"chunk size 0", setChunkSize(0), "rtmp: chunk size 0 outside 1..16777216"},
        {"chunk size past 16 MiB", setChunkSize((16u << 20) + 1), "rtmp: chunk size 16777217 outside 1..16777216"},
        {"65 chunk streams", tooMany, "rtmp: more than 64 chunk streams"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChunkReader r;
        std::vector<Message> got;
        auto st = r.Feed(row.wire.data(), row.wire.size(), got);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().text(), row.error);
    }
}

TEST(ChunkReader, ACutExtendedTimestampWaits) {
    Bytes wire = ChunkMessage(4, 0x2000000, kAudio, 1, body(10, 0));
    ChunkReader r;
    std::vector<Message> got;
    ASSERT_TRUE(r.Feed(wire.data(), 14, got).ok());  // 12 header bytes and 2 of 4 timestamp bytes
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(r.Buffered(), 14u);
    ASSERT_TRUE(r.Feed(wire.data() + 14, wire.size() - 14, got).ok());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].timestamp, 0x2000000u);
}

TEST(ChunkHeaders, OneTypeZeroThenTypeThreePerSlice) {
    auto h = ChunkHeaders(6, 40, kVideo, 1, 10000);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0], (Bytes{0x06, 0, 0, 40, 0, 0x27, 0x10, kVideo, 1, 0, 0, 0}));
    EXPECT_EQ(h[1], Bytes{0xC6});
    auto e = ChunkHeaders(70, 0x1000000, kAudio, 1, 5000);
    EXPECT_EQ(e[0].size(), 2u + 11 + 4);
    EXPECT_EQ(e[1], (Bytes{0xC0, 6, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace pellwin::liveengine::rtmp
