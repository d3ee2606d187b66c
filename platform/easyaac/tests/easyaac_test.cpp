// The AAC layer against FFmpeg's own decoders: G.711 tables, ADTS headers,
// the tone after a round trip, the parameters it refuses and input of any
// length.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "easyaac/easyaac.h"
#include "fake_media/media_check.h"
#include "fake_media/media_source.h"

extern "C" int easyaac_c_layout_ok(void);
extern "C" int easyaac_c_round_trip(void);

namespace {

using fake_media::Bytes;

struct Release {
    void operator()(void* handle) const { Easy_AACEncoder_Release(handle); }
};
using Encoder = std::unique_ptr<void, Release>;

Encoder makeEncoder(int codec, int channels, int rate, int bits = 16) {
    EasyAACEncoderParam p{};
    p.inputCodec = static_cast<uint8_t>(codec);
    p.channels = static_cast<uint8_t>(channels);
    p.sampleRate = static_cast<uint32_t>(rate);
    p.pcmBitSize = static_cast<uint32_t>(bits);
    return Encoder(Easy_AACEncoder_Init(p));
}

struct Adts {
    bool sync = false;
    int profile = -1, rateIndex = -1, channelConfig = -1, length = -1;
};

Adts parseAdts(const Bytes& frame) {
    Adts h;
    if (frame.size() < 7) return h;
    h.sync = frame[0] == 0xFF && (frame[1] & 0xF0) == 0xF0;
    h.profile = frame[2] >> 6;
    h.rateIndex = (frame[2] >> 2) & 0x0F;
    h.channelConfig = ((frame[2] & 1) << 2) | (frame[3] >> 6);
    h.length = ((frame[3] & 3) << 11) | (frame[4] << 3) | (frame[5] >> 5);
    return h;
}

// Feeds each block once and, after it, takes every frame that is ready.
struct Feed {
    std::vector<Bytes> frames;
    int firstFrameBlock = -1;  // index of the block whose call gave the first frame
};

Feed feedBlocks(void* encoder, const std::vector<Bytes>& blocks, bool drain = true) {
    Feed feed;
    std::vector<uint8_t> out(EASY_AAC_OUTPUT_SIZE);
    for (size_t i = 0; i < blocks.size(); ++i) {
        unsigned length = 12345;
        int r = Easy_AACEncoder_Encode(encoder, blocks[i].data(), static_cast<unsigned>(blocks[i].size()), out.data(),
                                       &length);
        while (r > 0) {
            EXPECT_EQ(static_cast<unsigned>(r), length);
            if (feed.firstFrameBlock < 0) feed.firstFrameBlock = static_cast<int>(i);
            feed.frames.emplace_back(out.begin(), out.begin() + r);
            if (!drain) break;
            r = Easy_AACEncoder_Encode(encoder, nullptr, 0, out.data(), &length);
        }
        EXPECT_GE(r, 0);
        if (r == 0) {
            EXPECT_EQ(length, 0u);
        }
    }
    return feed;
}

Bytes join(const std::vector<Bytes>& blocks) {
    Bytes all;
    for (const Bytes& b : blocks) all.insert(all.end(), b.begin(), b.end());
    return all;
}

std::vector<Bytes> split(const Bytes& all, size_t size) {
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < all.size(); at += size)
        blocks.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                            all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + size)));
    return blocks;
}

TEST(EasyAac, G711TablesEqualFFmpegsDecodersForAllCodes) {
    Bytes codes(256);
    std::iota(codes.begin(), codes.end(), 0);
    const std::vector<int16_t> alaw = fake_media::decodeG711(codes, fake_media::G711Law::ALaw);
    const std::vector<int16_t> ulaw = fake_media::decodeG711(codes, fake_media::G711Law::MuLaw);
    ASSERT_EQ(alaw.size(), 256u);
    ASSERT_EQ(ulaw.size(), 256u);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(Easy_G711A_Decode(static_cast<uint8_t>(code)), alaw[code]) << "A-law code " << code;
        EXPECT_EQ(Easy_G711U_Decode(static_cast<uint8_t>(code)), ulaw[code]) << "mu-law code " << code;
    }
}

TEST(EasyAac, EightKilohertzMonoIn320ByteBlocksGivesMonoAdtsFramesOfTheTone) {
    struct Row {
        const char* name;
        int codec;
        std::vector<Bytes> blocks;
    };
    const std::vector<Row> rows = {
        {"mu-law", EASY_AAC_INPUT_G711U, fake_media::makeG711Frames(60, 320, fake_media::G711Law::MuLaw)},
        {"A-law", EASY_AAC_INPUT_G711A, fake_media::makeG711Frames(60, 320, fake_media::G711Law::ALaw)},
        {"PCM", EASY_AAC_INPUT_PCM16, fake_media::makePcmFrames(120, 160, 8000, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.blocks.empty());
        for (const Bytes& b : row.blocks) ASSERT_EQ(b.size(), 320u);
        Encoder encoder = makeEncoder(row.codec, 1, 8000);
        ASSERT_TRUE(encoder);
        const Feed feed = feedBlocks(encoder.get(), row.blocks);
        // Nothing before a whole frame of 1024 samples has gathered.
        const int samplesPerBlock = row.codec == EASY_AAC_INPUT_PCM16 ? 160 : 320;
        ASSERT_GE(feed.firstFrameBlock, 0);
        EXPECT_GE((feed.firstFrameBlock + 1) * samplesPerBlock, 1024);
        const int totalSamples = static_cast<int>(row.blocks.size()) * samplesPerBlock;
        EXPECT_GE(static_cast<int>(feed.frames.size()), totalSamples / 1024 - 2);
        EXPECT_LE(static_cast<int>(feed.frames.size()), totalSamples / 1024);
        for (const Bytes& f : feed.frames) {
            const Adts h = parseAdts(f);
            ASSERT_TRUE(h.sync);
            EXPECT_EQ(h.profile, 1);  // LC
            EXPECT_EQ(h.rateIndex, 11);
            EXPECT_EQ(h.channelConfig, 1);
            EXPECT_EQ(h.length, static_cast<int>(f.size()));
        }
        int rate = 0, channels = 0;
        const std::vector<int16_t> pcm = fake_media::decodeAac(feed.frames, &rate, &channels);
        ASSERT_FALSE(pcm.empty());
        EXPECT_EQ(rate, 8000);
        EXPECT_EQ(channels, 1);
        EXPECT_NEAR(fake_media::toneFrequency(pcm, rate, channels), 440.0, 22.0);
    }
}

TEST(EasyAac, SixteenKilohertzStereoPcmWorks) {
    Encoder encoder = makeEncoder(EASY_AAC_INPUT_PCM16, 2, 16000);
    ASSERT_TRUE(encoder);
    const Feed feed = feedBlocks(encoder.get(), fake_media::makePcmFrames(100, 320, 16000, 2));
    ASSERT_GT(feed.frames.size(), 20u);
    const Adts h = parseAdts(feed.frames.front());
    EXPECT_EQ(h.rateIndex, 8);
    EXPECT_EQ(h.channelConfig, 2);
    int rate = 0, channels = 0;
    const std::vector<int16_t> pcm = fake_media::decodeAac(feed.frames, &rate, &channels);
    EXPECT_EQ(rate, 16000);
    EXPECT_EQ(channels, 2);
    EXPECT_NEAR(fake_media::toneFrequency(pcm, rate, channels), 440.0, 22.0);
}

TEST(EasyAac, EveryRateOfTheTableAndEveryDeclarableChannelCountIsTaken) {
    const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (int index = 0; index < 13; ++index) {
        Encoder encoder = makeEncoder(EASY_AAC_INPUT_PCM16, 1, rates[index]);
        ASSERT_TRUE(encoder) << rates[index];
        const Feed feed = feedBlocks(encoder.get(), fake_media::makePcmFrames(8, 1024, rates[index], 1));
        ASSERT_FALSE(feed.frames.empty()) << rates[index];
        EXPECT_EQ(parseAdts(feed.frames.front()).rateIndex, index);
    }
    // Channel configurations 1 to 6 are the channel count; 8 channels are 7.
    for (int channels : {1, 2, 3, 4, 5, 6, 8}) {
        Encoder encoder = makeEncoder(EASY_AAC_INPUT_PCM16, channels, 48000);
        ASSERT_TRUE(encoder) << channels;
        const Feed feed = feedBlocks(encoder.get(), fake_media::makePcmFrames(6, 1024, 48000, channels));
        ASSERT_FALSE(feed.frames.empty()) << channels;
        EXPECT_EQ(parseAdts(feed.frames.front()).channelConfig, channels == 8 ? 7 : channels);
    }
}

TEST(EasyAac, ParametersItCannotTakeGiveNull) {
    struct Row {
        const char* name;
        int codec, channels, rate, bits;
    };
    const Row rows[] = {
        {"rate 7000", EASY_AAC_INPUT_G711A, 1, 7000, 16},  {"rate 0", EASY_AAC_INPUT_G711A, 1, 0, 16},
        {"0 channels", EASY_AAC_INPUT_G711A, 0, 8000, 16}, {"7 channels", EASY_AAC_INPUT_PCM16, 7, 8000, 16},
        {"9 channels", EASY_AAC_INPUT_PCM16, 9, 8000, 16},
        {"24-bit", EASY_AAC_INPUT_PCM16, 1, 8000, 24},     {"8-bit", EASY_AAC_INPUT_G711U, 1, 8000, 8},
        {"codec 3", 3, 1, 8000, 16},
    };
    for (const Row& row : rows) EXPECT_FALSE(makeEncoder(row.codec, row.channels, row.rate, row.bits)) << row.name;
}

TEST(EasyAac, InputOfAnyLengthGivesTheSameFramesAsEvenBlocks) {
    const Bytes pcm = join(fake_media::makePcmFrames(40, 320, 8000, 1));
    Encoder reference = makeEncoder(EASY_AAC_INPUT_PCM16, 1, 8000);
    const Feed even = feedBlocks(reference.get(), split(pcm, 640));
    ASSERT_GT(even.frames.size(), 5u);
    // Odd lengths leave a byte behind for the next call; single bytes and an
    // empty call in between change nothing.
    for (size_t size : {size_t(1), size_t(3), size_t(333), size_t(4097)}) {
        SCOPED_TRACE(size);
        std::vector<Bytes> blocks = split(pcm, size);
        blocks.insert(blocks.begin() + 1, Bytes());
        Encoder encoder = makeEncoder(EASY_AAC_INPUT_PCM16, 1, 8000);
        EXPECT_EQ(feedBlocks(encoder.get(), blocks).frames, even.frames);
    }
}

TEST(EasyAac, OneFramePerCallAndTheRestWaitsForTheNextCall) {
    // 12800 samples in one call, more than the output buffer holds in bytes.
    const Bytes pcm = join(fake_media::makePcmFrames(40, 320, 8000, 1));
    ASSERT_GT(pcm.size(), size_t(EASY_AAC_OUTPUT_SIZE));
    Encoder encoder = makeEncoder(EASY_AAC_INPUT_PCM16, 1, 8000);
    std::vector<uint8_t> out(EASY_AAC_OUTPUT_SIZE);
    unsigned length = 0;
    EXPECT_GT(Easy_AACEncoder_Encode(encoder.get(), pcm.data(), static_cast<unsigned>(pcm.size()), out.data(), &length),
              0);
    int frames = 1;
    while (Easy_AACEncoder_Encode(encoder.get(), nullptr, 0, out.data(), &length) > 0) ++frames;
    // 12 whole frames; the encoder's own delay holds up to two back.
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 12);
    EXPECT_EQ(Easy_AACEncoder_Encode(encoder.get(), nullptr, 0, out.data(), &length), 0);

    // A caller that never takes frames keeps at most 64 frames of samples.
    Encoder flooded = makeEncoder(EASY_AAC_INPUT_G711A, 1, 8000);
    const Bytes big(200000, 0xD5);
    for (int i = 0; i < 5; ++i)
        Easy_AACEncoder_Encode(flooded.get(), big.data(), static_cast<unsigned>(big.size()), out.data(), &length);
    frames = 0;
    while (Easy_AACEncoder_Encode(flooded.get(), nullptr, 0, out.data(), &length) > 0) ++frames;
    EXPECT_LE(frames, 64 + 2);
    EXPECT_GE(frames, 60);
}

TEST(EasyAac, BadHandlesAndBuffersAreRefused) {
    std::vector<uint8_t> out(EASY_AAC_OUTPUT_SIZE);
    unsigned length = 7;
    const uint8_t in[4] = {1, 2, 3, 4};
    EXPECT_EQ(Easy_AACEncoder_Encode(nullptr, in, 4, out.data(), &length), -1);
    Encoder encoder = makeEncoder(EASY_AAC_INPUT_G711U, 1, 8000);
    EXPECT_EQ(Easy_AACEncoder_Encode(encoder.get(), in, 4, nullptr, &length), -1);
    EXPECT_EQ(Easy_AACEncoder_Encode(encoder.get(), in, 4, out.data(), nullptr), -1);
    // A null input with a length is an empty input.
    EXPECT_EQ(Easy_AACEncoder_Encode(encoder.get(), nullptr, 5000, out.data(), &length), 0);
    EXPECT_EQ(length, 0u);
    Easy_AACEncoder_Release(nullptr);
}

TEST(EasyAac, TheCHeaderServesACProgram) {
    EXPECT_EQ(easyaac_c_layout_ok(), 1);
    EXPECT_EQ(easyaac_c_round_trip(), 0);
}

}  // namespace
