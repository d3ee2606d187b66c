// The media maker against FFmpeg's own decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "fake_media/media_check.h"
#include "fake_media/media_source.h"

using fake_media::Bytes;
using fake_media::G711Law;

TEST(FakeMedia, H264KeyFramesComeEveryGopAndEachStartsADecodableRun) {
    const std::vector<Bytes> frames = fake_media::makeH264Frames(60, 160, 120, 25);
    ASSERT_EQ(frames.size(), 60u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(fake_media::isH264KeyFrame(frames[i]), i % 25 == 0) << "frame " << i;
    EXPECT_EQ(fake_media::decodeH264Pictures(frames), 60);
    // A decoder that joins at the second key frame needs nothing before it.
    const std::vector<Bytes> from_second(frames.begin() + 25, frames.end());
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
                const double t = static_cast<double>(f * 160 + k) / 8000.0;
                const int want = static_cast<int>(8000 * std::sin(2 * M_PI * 440.0 * t));
                worst = std::max(worst, std::abs(pcm[k] - want));
            }
            EXPECT_LT(worst, 400) << "frame " << f;
        }
    }
    EXPECT_NE(fake_media::makeG711Frames(1, 160, G711Law::MuLaw), fake_media::makeG711Frames(1, 160, G711Law::ALaw));
}
