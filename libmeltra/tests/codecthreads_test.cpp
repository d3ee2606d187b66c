// ctest-labels: tsan
// Four decoders of their own on four threads at once: the handles are not
// shared, the registries are, and so is the format callback's lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core_codec/mediacodec.h"
#include "fake_media/media_source.h"

namespace {

using fake_media::Bytes;

TEST(CodecThreads, FourDecodersOnFourThreads) {
    const std::vector<Bytes> h264 = fake_media::makeH264Frames(20, 96, 64, 5);
    const std::vector<Bytes> h265 = fake_media::makeH265Frames(20, 96, 64, 5);
    const std::vector<Bytes> g711 = fake_media::makeG711Frames(20, 320, fake_media::G711Law::ALaw);
    ASSERT_EQ(h264.size(), 20u);
    ASSERT_EQ(h265.size(), 20u);
    std::atomic<int> pictures{0};
    std::atomic<int> blocks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const bool hevc = t % 2 == 1;
            const std::vector<Bytes>& frames = hevc ? h265 : h264;
            for (int round = 0; round < 3; ++round) {
                MediaCodec m;
                vdec_param_s vp{};
                vp.codec = hevc ? FFMPEG_CODEC_H265 : FFMPEG_CODEC_H264;
                // Two of them ask for hardware, so the format callback's lookup runs too.
                std::strcpy(vp.hardware, t < 2 ? "dxva2" : "none");
                if (!m.createVideoDecoder(vp)) continue;
                const adec_param_s ap{FFMPEG_CODEC_G711A, 8000, 16, 1};
                m.createAudioDecoder(ap);
                for (size_t i = 0; i < frames.size(); ++i) {
                    yuv_frame_s yuv;
                    rgb_frame_s rgb;
                    if (m.decodeVideoFrame(frames[i].data(), int(frames[i].size()), i % 5 == 0, i, &yuv,
                                           i % 3 == 0 ? &rgb : nullptr))
                        ++pictures;
                    audio_frame_s audio;
                    if (m.decodeAudioFrame(g711[i].data(), int(g711[i].size()), i, &audio)) ++blocks;
                }
                m.destroyVideoDecoder();
                m.destroyAudioDecoder();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(pictures, 4 * 3 * 20);
    EXPECT_EQ(blocks, 4 * 3 * 20);
}

}  // namespace
