// ctest-labels: tsan
// The 48-byte frame header, checked byte by byte at its fixed offsets.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core_base/wyvavpacket.h"
#include "core_base/wyvframeheader.h"

namespace {

// Puts the value together from single bytes, lowest first, so the check depends neither on the
// host's byte order nor on alignment. The bytes E8 03 00 00 give 1000. Widening before the shift
// keeps a high byte of 0x80 or more out of the sign bit of an int.
uint32_t u32At(const uint8_t* p, int off) {
    return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
}
int32_t i32At(const uint8_t* p, int off) { return static_cast<int32_t>(u32At(p, off)); }
// Both halves stay unsigned until they are joined, or a negative low half would spread ones over
// the high half.
int64_t i64At(const uint8_t* p, int off) {
    return static_cast<int64_t>(uint64_t(u32At(p, off)) | uint64_t(u32At(p, off + 4)) << 32);
}

// A packet as the frame writers make it.
AVPacket* framePacket(const WyvFrameHeader& h, const uint8_t* frame) {
    // The caller frees the packet. A null frame is allowed even with a length above zero.
    AVPacket* p = wyvav_packet_alloc();
    EXPECT_EQ(wyvav_new_packet(p, static_cast<int>(h.length) + WyvFramePacketOverhead), 0);
    std::memset(p->data, 0xee, p->size);  // prove the spare bytes get written
    wyvWriteFramePacket(p->data, h, frame);
    return p;
}

TEST(WyvFrameHeader, VideoFrameOf1000Bytes) {
    std::vector<uint8_t> bytes(1000);
    // 7 is odd, so the pattern repeats only after 256 bytes and a copy shifted by a few bytes
    // would not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    WyvVideoFrame f;
    f.data = bytes.data();
    f.length = 1000;
    f.codec = 1;
    f.width = 1920;
    f.height = 1080;
    f.extra1 = 25;
    f.extra2 = -3;
    f.frameType = 2;
    f.timestamp = 0x0123456789abLL;
    AVPacket* p = framePacket(wyvVideoFrameHeader(f), bytes.data());
    ASSERT_EQ(p->size, 1056);
    const uint8_t* d = p->data;
    EXPECT_EQ(u32At(d, 0), 0u);
    EXPECT_EQ(u32At(d, 4), 2u);
    EXPECT_EQ(u32At(d, 8), 1000u);
    EXPECT_EQ(i32At(d, 12), 1);
    EXPECT_EQ(i32At(d, 16), 1920);
    EXPECT_EQ(i32At(d, 20), 1080);
    EXPECT_EQ(i32At(d, 24), 25);
    EXPECT_EQ(i32At(d, 28), -3);
    EXPECT_EQ(i64At(d, 32), 0x0123456789abLL);
    // These words were 0xee before the write, so zero here shows that they were written and not
    // just left out.
    EXPECT_EQ(u32At(d, 40), 0u);
    EXPECT_EQ(u32At(d, 44), 0u);
    EXPECT_EQ(std::memcmp(d + 48, bytes.data(), 1000), 0);
    // The 56 bytes of overhead are 48 of header in front and these 8 behind the frame.
    for (int i = 1048; i < 1056; ++i) EXPECT_EQ(d[i], 0) << i;
    wyvav_packet_free(&p);
}

// Width code 1 means 16 bits, 2 means 32, and the other codes tried fall back to 8. The number at
// offset 28 is rate times channels times bits, undivided: 8000 * 1 * 16 = 128000. For the INT_MAX
// row the low 32 bits come to 32.
TEST(WyvFrameHeader, AudioBitsAndByteRate) {
    const struct {
        int32_t widthCode, rate, channels;
        int32_t bits, byteRate;
    } rows[] = {
        {1, 8000, 1, 16, 128000},
        {2, 48000, 2, 32, 3072000},
        {0, 8000, 1, 8, 64000},
        {7, 8000, 1, 8, 64000},
        {-1, 16000, 2, 8, 256000},
        // Hostile numbers keep the low 32 bits instead of overflowing.
        {2, INT_MAX, INT_MAX, 32,
         static_cast<int32_t>(static_cast<uint32_t>(uint64_t(INT_MAX) * uint64_t(INT_MAX) * 32u))},
        {1, -8000, 1, 16, static_cast<int32_t>(static_cast<uint32_t>(-128000))},
    };
    for (const auto& r : rows) {
        uint8_t frame[3] = {1, 2, 3};
        WyvAudioFrame f;
        f.data = frame;
        f.length = 3;
        f.codec = 3;
        f.sampleRate = r.rate;
        f.sampleWidth = r.widthCode;
        f.channels = r.channels;
        f.timestamp = -5;
        AVPacket* p = framePacket(wyvAudioFrameHeader(f), frame);
        ASSERT_EQ(p->size, 59);
        const uint8_t* d = p->data;
        // The test sets no frame type on the audio frame: the 4 comes from the header function.
        EXPECT_EQ(u32At(d, 4), 4u);
        EXPECT_EQ(u32At(d, 8), 3u);
        EXPECT_EQ(i32At(d, 12), 3);
        EXPECT_EQ(i32At(d, 16), r.rate);
        EXPECT_EQ(i32At(d, 20), r.bits) << r.widthCode;
        EXPECT_EQ(i32At(d, 24), r.channels);
        EXPECT_EQ(i32At(d, 28), r.byteRate) << r.widthCode << " " << r.rate;
        EXPECT_EQ(i64At(d, 32), -5);
        EXPECT_EQ(std::memcmp(d + 48, frame, 3), 0);
        wyvav_packet_free(&p);
    }
}

TEST(WyvFrameHeader, EmptyFrameAndMissingBytes) {
    WyvVideoFrame f;  // no data, length 0
    AVPacket* p = framePacket(wyvVideoFrameHeader(f), nullptr);
    ASSERT_EQ(p->size, 56);
    EXPECT_EQ(u32At(p->data, 8), 0u);
    wyvav_packet_free(&p);

    f.length = 16;  // a length without bytes gives zeroes, never stale memory
    p = framePacket(wyvVideoFrameHeader(f), nullptr);
    // Covers the 16 missing frame bytes and the 8 bytes behind them, 48 to 71.
    for (int i = 48; i < 72; ++i) EXPECT_EQ(p->data[i], 0) << i;
    wyvav_packet_free(&p);
}

}  // namespace
