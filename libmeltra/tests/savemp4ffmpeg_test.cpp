// The FFmpeg-packet MP4 writer fed from a local file made at test time, with
// the input's own time base: streams, counts and stamps read back with the
// MP4 checker; its list of 100, stop and close; bad header records.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include <tarvlog/captureappender.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
}

#include "core_videosave/savemp4ffmpeg.h"
#include "fake_media/media_file.h"
#include "fake_media/mp4_check.h"
#include "support/recordings.h"
#include "support/returnsintime.h"
#include "support/testapplication.h"

namespace {

using fake_media::Mp4Report;
using meltra_test::RecordFolder;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using meltra_test::kHourMs;

using GatedWriter = meltra_test::Gated<SaveMp4FFmpeg>;

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

Input openInput(const std::string& path) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return nullptr;
    }
    return Input(ctx);
}

// A NUT file of H.264 and G.711 A-law, made once.
const std::string& inputFile(RecordFolder& folder, int frames) {
    static std::string path;
    path = folder.path("input.nut");
    fake_media::MediaFileContent content;
    content.width = 176;
    content.height = 144;
    content.video = fake_media::makeH264Frames(frames, 176, 144, 25);
    content.audio = fake_media::makeG711Frames(frames, 320, fake_media::G711Law::ALaw);
    EXPECT_TRUE(fake_media::writeMediaFile(path, content));
    return path;
}

TEST(SaveMp4FFmpeg, AFileReadWithFFmpegIsRecordedWithItsTimeBase) {
    RecordFolder folder;
    const Input input = openInput(inputFile(folder, 75));
    ASSERT_TRUE(input);
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) videoIndex = static_cast<int>(i);
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audioIndex = static_cast<int>(i);
    }
    ASSERT_GE(videoIndex, 0);
    ASSERT_GE(audioIndex, 0);
    const AVRational timebase = input->streams[videoIndex]->time_base;
    SaveMp4FFmpeg writer;
    writer.setPara(WyvVideoEncPara{WyvCodecH264, 176, 144, 25, 1, 0}, WyvAudioEncPara{WyvCodecG711A, 8000, 16, 1});
    writer.setTimebase(timebase);
    writer.open(folder.file("out.mp4"));
    ASSERT_TRUE(writer.getIsOpen());
    AVPacket* packet = av_packet_alloc();
    int videoIn = 0;
    std::vector<fake_media::Bytes> audioIn;
    while (av_read_frame(input.get(), packet) == 0) {
        const bool video = packet->stream_index == videoIndex;
        if (video) ++videoIn;
        else audioIn.emplace_back(packet->data, packet->data + packet->size);
        // Paced by the writer's list, as a live input would be.
        while (writer.queuedPackets() >= SaveMp4FFmpeg::kQueueCapacity) QThread::msleep(1);
        writer.writeData(packet, video);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    writer.stop();
    const Mp4Report r = fake_media::checkMp4(folder.path("out.mp4"), true);
    ASSERT_TRUE(r.opened) << r.error;
    ASSERT_EQ(r.streams.size(), 2u) << meltra_test::describe(r);
    const fake_media::StreamReport& v = *r.video();
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.width, 176);
    EXPECT_EQ(v.height, 144);
    EXPECT_EQ(v.packets, videoIn);
    EXPECT_EQ(v.decodedPictures, videoIn);
    EXPECT_TRUE(v.startsWithKey);
    EXPECT_TRUE(v.dtsIncreasing);
    EXPECT_EQ(v.ptsMs.front(), 0);
    EXPECT_EQ(v.ptsMs.back(), (videoIn - 1) * 40);
    const fake_media::StreamReport& a = *r.audio();
    EXPECT_EQ(a.codec, "aac");
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.layout, "mono");
    EXPECT_EQ(a.sampleRate, 8000);
    EXPECT_EQ(a.packets, meltra_test::aacFramesOf(audioIn, meltra_test::kHeaderG711A));
    EXPECT_TRUE(a.dtsIncreasing);
    EXPECT_GE(r.moofBoxes, 2);
    EXPECT_EQ(r.startTimeMs, 0);
    // Sound carries the stamp of the latest picture (moved on by at most one
    // AAC frame where two frames met the same picture).
    for (int64_t pts : a.ptsMs) {
        int64_t nearest = INT64_MAX;
        for (int64_t vp : v.ptsMs)
            if (vp <= pts) nearest = std::min(nearest, pts - vp);
        EXPECT_LE(nearest, 128) << pts;
    }
    EXPECT_EQ(a.ptsMs.front() % 40, 0);
}

TEST(SaveMp4FFmpeg, PacketsWithoutAStampTakeTheLastKnownOne) {
    RecordFolder folder;
    const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(4, 160, 120, 25);
    SaveMp4FFmpeg writer;
    writer.setPara(WyvVideoEncPara{WyvCodecH264, 160, 120, 25, 1, 0}, WyvAudioEncPara{});
    writer.setTimebase(AVRational{1, 90000});
    writer.open(folder.file("nopts.mp4"));
    const int64_t stamps[] = {900000, 903600, AV_NOPTS_VALUE, 910800};
    for (size_t i = 0; i < frames.size(); ++i) {
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, static_cast<int>(frames[i].size()));
        std::memcpy(p->data, frames[i].data(), frames[i].size());
        p->pts = stamps[i];
        if (i == 0) p->flags |= AV_PKT_FLAG_KEY;
        writer.writeData(p, true);
        av_packet_free(&p);
    }
    writer.stop();
    const Mp4Report r = fake_media::checkMp4(folder.path("nopts.mp4"));
    ASSERT_TRUE(r.opened) << r.error;
    // The third repeats 40 ms and is moved on by one tick.
    EXPECT_EQ(r.video()->ptsMs, (std::vector<int64_t>{0, 40, 40, 120}));
    EXPECT_TRUE(r.video()->dtsIncreasing);
}

TEST(SaveMp4FFmpeg, TheListFreesThe101stPacketAndCloseDrainsTheRest) {
    RecordFolder folder;
    const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(SaveMp4FFmpeg::kQueueCapacity + 1, 96, 64, 25);
    ASSERT_EQ(frames.size(), size_t(SaveMp4FFmpeg::kQueueCapacity + 1));
    GatedWriter writer;
    writer.setPara(WyvVideoEncPara{WyvCodecH264, 96, 64, 25, 1, 0}, WyvAudioEncPara{});
    writer.setTimebase(AVRational{1, 25});
    writer.open(folder.file("list.mp4"));
    ASSERT_TRUE(writer.getIsOpen());
    ScopedLogCapture log({"meltr"});
    std::vector<AVPacket*> packets;
    for (size_t i = 0; i < frames.size(); ++i) {
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, static_cast<int>(frames[i].size()));
        std::memcpy(p->data, frames[i].data(), frames[i].size());
        p->pts = static_cast<int64_t>(i);
        writer.writeData(p, true);
        packets.push_back(p);
    }
    EXPECT_EQ(writer.queuedPackets(), SaveMp4FFmpeg::kQueueCapacity);
    // The clones share the payload; the refused one was freed at once.
    EXPECT_EQ(av_buffer_get_ref_count(packets[0]->buf), 2);
    EXPECT_EQ(av_buffer_get_ref_count(packets.back()->buf), 1);
    EXPECT_EQ(log->count("--> queue is full", Logger::Warning), 1);
    writer.openGate();
    writer.stop();
    EXPECT_EQ(writer.queuedPackets(), 0);
    EXPECT_EQ(av_buffer_get_ref_count(packets[0]->buf), 1);
    for (AVPacket*& p : packets) av_packet_free(&p);
    const Mp4Report r = fake_media::checkMp4(folder.path("list.mp4"), true);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.video()->packets, SaveMp4FFmpeg::kQueueCapacity);
    EXPECT_EQ(r.video()->decodedPictures, SaveMp4FFmpeg::kQueueCapacity);
}

TEST(SaveMp4FFmpeg, StopWakesAWriterWaitingForData) {
    RecordFolder folder;
    SaveMp4FFmpeg writer;
    // The loop waits an hour for data: stop must wake it.
    writer.setPara(WyvVideoEncPara{WyvCodecH264, 96, 64, 25, 1, 0}, WyvAudioEncPara{WyvCodecG711U, 8000, 16, 1},
                   kHourMs);
    writer.open(folder.file("wait.mp4"));
    ASSERT_TRUE(writer.isRunning());
    ASSERT_TRUE(meltra_test::returnsInTime([&] { writer.stop(); }));
    EXPECT_FALSE(writer.getIsOpen());
    EXPECT_TRUE(QFile::exists(folder.file("wait.mp4")));
}

TEST(SaveMp4FFmpeg, BadRecordsAndPacketsForMissingStreamsAreRefusedWithTheirLines) {
    RecordFolder folder;
    ScopedLogCapture log({"meltr"});
    SaveMp4FFmpeg writer;
    writer.setPara(WyvVideoEncPara{WyvCodecH264, 96, 64, 25, 1, 0}, WyvAudioEncPara{});
    writer.open(folder.file("bad.mp4"));
    const fake_media::Bytes sound(320, 0xD5);
    meltra_test::PacketPtr audio = meltra_test::audioPacket(meltra_test::kHeaderG711A, sound, 8000, 0, 1, 1000);
    writer.writeData(reinterpret_cast<WyvFrameHeader*>(audio->data));
    EXPECT_EQ(log->count("(svmp4ff) find av stream (0:-1--4:320) err", Logger::Error), 1);
    writer.writeData(audio.get(), false);
    EXPECT_EQ(log->count("(svmp4ff) find av stream (0:-1--0:", Logger::Error), 1);
    WyvFrameHeader wrong;
    wrong.kind = 9;
    wrong.length = 4;
    writer.writeData(&wrong);
    EXPECT_EQ(log->count("drop packet: unknown frame kind 9", Logger::Warning), 1);
    writer.writeData(static_cast<WyvFrameHeader*>(nullptr));
    writer.writeData(static_cast<AVPacket*>(nullptr), true);
    writer.stop();
    EXPECT_EQ(writer.queuedPackets(), 0);
}

}  // namespace
