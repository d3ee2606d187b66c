// Camera stamps the MP4 muxer cannot take as they are: forward jumps longer
// than it holds between two samples (2^31 ticks: about 6.6 h of video at
// 1/90000, 74 h of sound at 1/8000) and stamps beyond what a stream's time
// base can hold. Every row goes through both writers; the recording goes on,
// the writer says what it did once, and FFmpeg's own prober reads the file
// without an error.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include <tarvlog/captureappender.h>

#include "core_videosave/pvprotosavemp4.h"
#include "core_videosave/savemp4ffmpeg.h"
#include "fake_media/mp4_check.h"
#include "support/ffprobeframes.h"
#include "support/recordings.h"
#include "support/testapplication.h"

namespace {

using meltra_test::PacketPtr;
using meltra_test::RecordFolder;

constexpr int kPictures = 16;  // 40 ms apart, a key frame every 8
constexpr int64_t kStart = 1000;
// The cut jump in ms of the video stream's 1/90000: INT_MAX - 1 ticks.
constexpr int64_t kVideoCutMs = (static_cast<int64_t>(INT_MAX) - 1) * 1000 / 90000;

struct Row {
    const char* name;
    // Stamp of picture i and of the sound packet behind it, in ms.
    std::function<int64_t(int)> videoStamp;
    std::function<int64_t(int)> audioStamp;
    QString line;                  // the writer's warning, once per file
    std::vector<int64_t> videoMs;  // pts of the pictures in the file; empty: not compared
};

int64_t steady(int i) { return kStart + 40 * i; }

const std::vector<Row>& rows() {
    // The camera's clock jumps by 30,000,000 ms (8.3 h) at the second key
    // frame; the video stream holds 6.6 h of it, the sound all of it.
    static const auto jumped = [](int i) { return steady(i) + (i >= 8 ? 30000000 : 0); };
    static const std::vector<Row> table = {
        {"video and sound jump past 2^31 video ticks", jumped, jumped, "video jump of ",
         [] {
             std::vector<int64_t> ms;
             for (int i = 0; i < kPictures; ++i) ms.push_back(40 * i + (i >= 8 ? kVideoCutMs - 40 : 0));
             return ms;
         }()},
        // 300,000,000 ms is 2.4e9 ticks at 1/8000; the pictures stay as they are.
        {"sound jumps past 2^31 sound ticks", steady, [](int i) { return steady(i) + (i >= 8 ? 300000000 : 0); },
         "audio jump of ",
         [] {
             std::vector<int64_t> ms;
             for (int i = 0; i < kPictures; ++i) ms.push_back(40 * i);
             return ms;
         }()},
        // 2e18 ms overflow 64 bits at 1/8000 (and at 1/90000).
        {"sound stamps beyond the sound time base", steady,
         [](int i) { return i >= 4 && i < 10 ? steady(i) + 2000000000000000000 : steady(i); },
         "audio stamp out of range",
         [] {
             std::vector<int64_t> ms;
             for (int i = 0; i < kPictures; ++i) ms.push_back(40 * i);
             return ms;
         }()},
        {"the first sound beyond the sound time base", steady,
         [](int i) { return i < 12 ? steady(i) + 2000000000000000000 : steady(i); }, "audio stamp out of range",
         [] {
             std::vector<int64_t> ms;
             for (int i = 0; i < kPictures; ++i) ms.push_back(40 * i);
             return ms;
         }()},
        // 2e17 ms overflow 64 bits at 1/90000; the pictures after it come
        // as steps back from it and stay beyond too.
        {"a picture beyond the video time base", [](int i) { return i == 8 ? steady(i) + 200000000000000000 : steady(i); },
         steady, "video stamp out of range", {}},
    };
    return table;
}

struct Stream {
    std::vector<PacketPtr> packets;  // a picture, then its sound
    int pictures = 0;
};

Stream streamOf(const Row& row) {
    static const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(kPictures, 160, 120, 8);
    const fake_media::Bytes sound(320, 0xd5);  // 40 ms of G.711 A-law silence
    Stream s;
    for (int i = 0; i < kPictures; ++i) {
        s.packets.push_back(meltra_test::videoPacket(fake_media::VideoCodec::H264, frames[i], 160, 120, row.videoStamp(i)));
        s.packets.push_back(meltra_test::audioPacket(meltra_test::kHeaderG711A, sound, 8000, 0, 1, row.audioStamp(i)));
    }
    s.pictures = kPictures;
    return s;
}

void expectPlayable(const std::string& path, const Row& row) {
    const fake_media::Mp4Report r = fake_media::checkMp4(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_TRUE(r.readToEnd) << meltra_test::describe(r);
    ASSERT_NE(r.video(), nullptr) << meltra_test::describe(r);
    ASSERT_NE(r.audio(), nullptr) << meltra_test::describe(r);
    EXPECT_EQ(r.video()->packets, kPictures);
    EXPECT_GT(r.audio()->packets, 0);
    EXPECT_TRUE(r.video()->dtsIncreasing);
    EXPECT_TRUE(r.audio()->dtsIncreasing);
    if (!row.videoMs.empty()) {
        EXPECT_EQ(r.video()->ptsMs, row.videoMs);
    }
    const meltra_test::ProbedFrames probed = meltra_test::probeFrames(path);
    ASSERT_TRUE(probed.ran);
    EXPECT_EQ(probed.errors, "");
    EXPECT_EQ(probed.of("video"), kPictures);
    EXPECT_GT(probed.of("audio"), 0);
}

void runRows(const char* name, const std::function<void(const QString&, const Stream&)>& write) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        RecordFolder folder;
        ScopedLogCapture log({"meltr"});
        const QString file = folder.file(name);
        write(file, streamOf(row));
        expectPlayable(file.toStdString(), row);
        EXPECT_EQ(log->count(file + " --> " + row.line, Logger::Warning), 1);
    }
}

WyvVideoEncPara video() { return WyvVideoEncPara{WyvCodecH264, 160, 120, 25, 1, 0}; }
WyvAudioEncPara audio() { return WyvAudioEncPara{WyvCodecG711A, 8000, 16, 1}; }

TEST(Mp4Jumps, TheDeviceWriterRecordsOnAndTheFilePlays) {
    runRows("d.mp4", [](const QString& file, const Stream& s) {
        PvProtoSaveMp4 writer;
        writer.setPara(video(), audio());
        writer.setTimebase(AVRational{1, 1000});
        writer.open(file);
        meltra_test::feedAll(writer, s.packets);
        writer.stop();
    });
}

TEST(Mp4Jumps, TheFFmpegWriterRecordsOnAndTheFilePlays) {
    runRows("f.mp4", [](const QString& file, const Stream& s) {
        SaveMp4FFmpeg writer;
        writer.setPara(video(), audio());
        writer.setTimebase(AVRational{1, 1000});
        writer.open(file);
        for (const PacketPtr& p : s.packets) writer.writeData(reinterpret_cast<WyvFrameHeader*>(p->data));
        writer.stop();
    });
}

}  // namespace
