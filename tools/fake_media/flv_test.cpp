// The FLV file of the fake media reads back with libavformat as h264
// 320x240 and aac, 4 s long, starting with a key frame; the ASC of an ADTS
// header.
#include "fake_media/flv_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace fake_media {
namespace {

TEST(FlvWriter, AscFromAdts) {
    auto frames = makeAacFrames(1, 44100, 1);
    ASSERT_FALSE(frames.empty());
    // Object type 2, rate index 4 and one channel give 2 << 11 | 4 << 7 | 1 << 3 = 0x1208.
    EXPECT_EQ(aacAudioSpecificConfig(frames[0]), (Bytes{0x12, 0x08})) << "AAC-LC, 44.1 kHz, mono";
    // Three bytes are fewer than the seven of an ADTS header, so the result is empty.
    EXPECT_TRUE(aacAudioSpecificConfig(Bytes{1, 2, 3}).empty());
}

TEST(FlvWriter, FileReadsBack) {
    char dir[] = "/tmp/fake_flv_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template is a writable array and not a
    // literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/x.flv";
    std::string error;
    ASSERT_TRUE(writeFlv(path, {}, error)) << error;
    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(avformat_open_input(&ctx, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    ASSERT_EQ(ctx->nb_streams, 2u);
    int videoPackets = 0, audioPackets = 0;
    bool firstKey = false;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        auto* par = ctx->streams[pkt->stream_index]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The counter is compared before it is raised, so only the first video packet sets the
            // flag.
            if (videoPackets++ == 0) firstKey = pkt->flags & AV_PKT_FLAG_KEY;
        } else {
            ++audioPackets;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        auto* par = ctx->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            EXPECT_EQ(par->codec_id, AV_CODEC_ID_H264);
            EXPECT_EQ(par->width, 320);
            EXPECT_EQ(par->height, 240);
        } else {
            EXPECT_EQ(par->codec_id, AV_CODEC_ID_AAC);
        }
    }
    // The default settings ask for 4 s at 25 pictures a second, hence 100.
    EXPECT_EQ(videoPackets, 100);
    // 4 * 44100 / 1024 + 1 makes 173 AAC frames requested; the looser bound does not pin the exact
    // number.
    EXPECT_GT(audioPackets, 170);
    EXPECT_TRUE(firstKey);
    avformat_close_input(&ctx);
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace fake_media
