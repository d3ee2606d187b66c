// The media maker against FFmpeg's own decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "fake_media/media_check.h"
#include "fake_media/media_source.h"

using fake_media::Bytes;
using fake_media::G711Law;

TEST(FakeMedia, H264KeyFramesComeEveryGopAndEachStartsADecodableRun) {
    // 60 frames with a gop of 25 put key frames at 0, 25 and 50. The last run is shorter than a
    // gop, which shows that the count restarts at each key frame.
    const std::vector<Bytes> frames = fake_media::makeH264Frames(60, 160, 120, 25);
    ASSERT_EQ(frames.size(), 60u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(fake_media::isH264KeyFrame(frames[i]), i % 25 == 0) << "frame " << i;
    EXPECT_EQ(fake_media::decodeH264Pictures(frames), 60);
    // A decoder that joins at the second key frame needs nothing before it.
    const std::vector<Bytes> from_second(frames.begin() + 25, frames.end());
    // 60 - 25 = 35 pictures: one lost at the join would show in the count.
    EXPECT_EQ(fake_media::decodeH264Pictures(from_second), 35);
    // Frames differ: the picture moves.
    EXPECT_NE(frames[1], frames[2]);
}

TEST(FakeMedia, G711FramesOfBothLawsDecodeToTheTone) {
    for (G711Law law : {G711Law::MuLaw, G711Law::ALaw}) {
        SCOPED_TRACE(law == G711Law::ALaw ? "A-law" : "mu-law");
        const std::vector<Bytes> frames = fake_media::makeG711Frames(3, 160, law);
        ASSERT_EQ(frames.size(), 3u);
        for (size_t f = 0; f < frames.size(); ++f) {
            ASSERT_EQ(frames[f].size(), 160u);
            const std::vector<int16_t> pcm = fake_media::decodeG711(frames[f], law);
            ASSERT_EQ(pcm.size(), 160u);
            int worst = 0;
            for (size_t k = 0; k < pcm.size(); ++k) {
                // Time runs on across frames, so frame 2 begins at sample 320, or 0.04 s. A maker
                // that restarted the tone in each frame would fail here.
                const double t = static_cast<double>(f * 160 + k) / 8000.0;
                const int want = static_cast<int>(8000 * std::sin(2 * M_PI * 440.0 * t));
                worst = std::max(worst, std::abs(pcm[k] - want));
            }
            // G.711 steps grow with loudness. Near the 8000 peak they are 256 wide, so rounding
            // costs up to about 128, and 400 leaves room while still catching the wrong law or
            // phase.
            EXPECT_LT(worst, 400) << "frame " << f;
        }
    }
    // The same samples must give different bytes, which proves that the law argument reaches the
    // encoder.
    EXPECT_NE(fake_media::makeG711Frames(1, 160, G711Law::MuLaw), fake_media::makeG711Frames(1, 160, G711Law::ALaw));
}

TEST(FakeMedia, H265KeyFramesComeEveryGopAndEachStartsADecodableRun) {
    const std::vector<Bytes> frames = fake_media::makeH265Frames(30, 160, 120, 10);
    ASSERT_EQ(frames.size(), 30u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(fake_media::isH265KeyFrame(frames[i]), i % 10 == 0) << "frame " << i;
    // Frame 1 is no key frame in H.265 either; this checks that the H.264 test does not mistake
    // its bytes for one.
    EXPECT_FALSE(fake_media::isH264KeyFrame(frames[1]));
    EXPECT_EQ(fake_media::decodeH265Pictures(frames), 30);
    // Starts at the second key frame, as in the H.264 test, and leaves 20 of the 30 pictures.
    const std::vector<Bytes> from_second(frames.begin() + 10, frames.end());
    EXPECT_EQ(fake_media::decodeH265Pictures(from_second), 20);
    // An H.265 stream given to the H.264 decoder must be reported as -1, not as a count of zero or
    // a few pictures.
    EXPECT_EQ(fake_media::decodeH264Pictures(frames), -1);
}

TEST(FakeMedia, SolidColoursAndSizeChangesDecodeInBothCodecs) {
    for (fake_media::VideoCodec codec : {fake_media::VideoCodec::H264, fake_media::VideoCodec::H265}) {
        SCOPED_TRACE(codec == fake_media::VideoCodec::H265 ? "H.265" : "H.264");
        // Both size and colour differ between the two settings, so the decoder has to take up new
        // parameter sets in the middle of the stream.
        const fake_media::VideoSettings red{codec, 64, 48, 5, fake_media::Rgb{200, 30, 40}};
        const fake_media::VideoSettings blue{codec, 96, 64, 5, fake_media::Rgb{20, 40, 220}};
        const std::vector<Bytes> frames = fake_media::makeSizeChange(red, 5, blue, 5);
        ASSERT_EQ(frames.size(), 10u);
        EXPECT_TRUE(fake_media::isKeyFrame(codec, frames[0]));
        EXPECT_TRUE(fake_media::isKeyFrame(codec, frames[5]));
        // Frame 6 is the second of the blue part. Were it a key frame too, the check on frame 5
        // would say nothing about where the change falls.
        EXPECT_FALSE(fake_media::isKeyFrame(codec, frames[6]));
        EXPECT_EQ(fake_media::decodeVideoPictures(codec, frames), 10);
    }
}

// The picture itself is checked where it is shown (the live widget's pixel
// checks); here that it is a stream both codecs decode from its key frame.
TEST(FakeMedia, QuadrantPicturesDecodeInBothCodecs) {
    for (fake_media::VideoCodec codec : {fake_media::VideoCodec::H264, fake_media::VideoCodec::H265}) {
        SCOPED_TRACE(codec == fake_media::VideoCodec::H265 ? "H.265" : "H.264");
        // Six frames with a gop of 4 put key frames at 0 and 4, so the run contains a second one
        // although the picture stands still.
        const std::vector<Bytes> frames = fake_media::makeQuadrantFrames({codec, 64, 48, 4, std::nullopt}, 6);
        ASSERT_EQ(frames.size(), 6u);
        EXPECT_TRUE(fake_media::isKeyFrame(codec, frames[0]));
        EXPECT_TRUE(fake_media::isKeyFrame(codec, frames[4]));
        EXPECT_EQ(fake_media::decodeVideoPictures(codec, frames), 6);
    }
    const auto colours = fake_media::quadrantColours();
    EXPECT_EQ(colours[0].r, 255);
    EXPECT_EQ(colours[1].g, 255);
    EXPECT_EQ(colours[2].b, 255);
    // Each part is at most 255, so the sum is reached only when all three are full, which is
    // white.
    EXPECT_EQ(colours[3].r + colours[3].g + colours[3].b, 3 * 255);
}

TEST(FakeMedia, RawPicturesAndTheColourMatrix) {
    const Bytes moving = fake_media::makeYuvPicture(8, 4, 1);
    ASSERT_EQ(moving.size(), 48u);
    EXPECT_EQ(moving[0], 3);        // x + y + 3 * index
    EXPECT_EQ(moving[32], 128 + 2);  // first U sample
    EXPECT_EQ(moving[40], 64 + 5);   // first V sample
    EXPECT_NE(moving, fake_media::makeYuvPicture(8, 4, 2));
    const fake_media::Yuv white = fake_media::toYuv({255, 255, 255});
    const fake_media::Yuv black = fake_media::toYuv({0, 0, 0});
    // White and black land on the ends of the limited luma range, 235 and 16. A full-range matrix
    // would give 255 and 0.
    EXPECT_EQ(white.y, 235);
    EXPECT_EQ(black.y, 16);
    EXPECT_EQ(white.u, 128);
    EXPECT_EQ(black.v, 128);
    const Bytes solid = fake_media::makeSolidYuvPicture(4, 2, {255, 255, 255});
    // A 4x2 picture has eight luma samples, then two of U and two of V, so the whole layout can be
    // compared at once.
    EXPECT_EQ(solid, Bytes({235, 235, 235, 235, 235, 235, 235, 235, 128, 128, 128, 128}));
}

TEST(FakeMedia, PcmAndAacCarryTheTone) {
    const std::vector<Bytes> pcm = fake_media::makePcmFrames(2, 160, 8000, 2);
    ASSERT_EQ(pcm.size(), 2u);
    // 160 samples of two channels at two bytes each.
    ASSERT_EQ(pcm[1].size(), 640u);
    // Frame 1 starts at sample 160, and each sample pair takes four bytes, so byte 4 begins sample
    // 161.
    const int16_t second = static_cast<int16_t>(pcm[1][4] | pcm[1][5] << 8);  // sample 161, left
    EXPECT_EQ(second, fake_media::toneSample(161));
    EXPECT_EQ(pcm[1][4], pcm[1][6]);  // right equals left

    const std::vector<Bytes> aac = fake_media::makeAacFrames(20, 8000, 1);
    // The encoder's delay makes the exact packet count uncertain, so one fewer than was asked for
    // is accepted.
    ASSERT_GE(aac.size(), 19u);
    for (const Bytes& f : aac) {
        ASSERT_GT(f.size(), 7u);
        EXPECT_EQ(f[0], 0xFF);
        EXPECT_EQ(f[1] & 0xF0, 0xF0);
        // Puts the 13-bit length back together from its three pieces. It must equal the whole
        // frame with its header, or a reader would miss the start of the next frame.
        EXPECT_EQ(((f[3] & 3) << 11) | (f[4] << 3) | (f[5] >> 5), int(f.size()));
    }
    const std::vector<int16_t> decoded = fake_media::decodeAac(aac);
    // An AAC-LC frame holds 1024 samples; up to two of the 20 may be missing.
    ASSERT_GE(decoded.size(), 1024u * 18);
    // Past the encoder's start-up, the tone's peaks come back.
    int peak = 0;
    // Skips four frames of 1024 samples, then looks for the largest swing in either direction. AAC
    // is lossy, so the 8000 peak is only expected to return within 2000.
    for (size_t k = 4096; k < decoded.size(); ++k) peak = std::max(peak, std::abs(int(decoded[k])));
    EXPECT_GT(peak, 6000);
    EXPECT_LT(peak, 10000);
}
