// ctest-labels: tsan
// Both MP4 writers fed and stopped from their owners' threads while their own
// threads write, twice over per writer: every hand-over (queue, list,
// semaphore, the end of the run loop) goes through std primitives, so this
// program also runs under ThreadSanitizer. No Qt event loop takes part.
#include <gtest/gtest.h>

#include <thread>

#include "core_videosave/pvprotosavemp4.h"
#include "core_videosave/savemp4ffmpeg.h"
#include "fake_media/mp4_check.h"
#include "support/recordings.h"

namespace {

using meltra_test::AvStream;
using meltra_test::AvStreamSpec;
using meltra_test::PacketPtr;
using meltra_test::RecordFolder;

TEST(Mp4WritersFromOtherThreads, FeedAndStopWhileTheWritersRun) {
    RecordFolder folder;
    AvStreamSpec spec;
    spec.frames = 60;
    spec.gop = 15;
    const AvStream stream = meltra_test::makeAvStream(spec);
    ASSERT_EQ(stream.videoPackets, 60);
    // Made here, used only from their owners' threads: a QObject made on a
    // thread Qt did not start gives that thread Qt data of its own, which Qt
    // may still be tearing down when the process ends.
    PvProtoSaveMp4 deviceWriter;
    SaveMp4FFmpeg ffmpegWriter;
    auto deviceOwner = [&](const QString& name) {
        PvProtoSaveMp4& writer = deviceWriter;
        writer.setPara(meltra_test::videoParaOf(spec), meltra_test::audioParaOf(spec));
        for (int round = 0; round < 2; ++round) {
            writer.open(name + QString::number(round) + ".mp4");
            meltra_test::feedAll(writer, stream.packets);
            writer.stop();
        }
    };
    auto ffmpegOwner = [&](const QString& name) {
        SaveMp4FFmpeg& writer = ffmpegWriter;
        writer.setPara(meltra_test::videoParaOf(spec), meltra_test::audioParaOf(spec));
        for (int round = 0; round < 2; ++round) {
            writer.open(name + QString::number(round) + ".mp4");
            for (const PacketPtr& p : stream.packets) {
                while (writer.queuedPackets() >= SaveMp4FFmpeg::kQueueCapacity) std::this_thread::yield();
                writer.writeData(reinterpret_cast<WyvFrameHeader*>(p->data));
            }
            writer.stop();
        }
    };
    std::thread a(deviceOwner, folder.file("device"));
    std::thread b(ffmpegOwner, folder.file("ffmpeg"));
    a.join();
    b.join();
    for (const char* name : {"device0", "device1", "ffmpeg0", "ffmpeg1"}) {
        SCOPED_TRACE(name);
        const fake_media::Mp4Report r = fake_media::checkMp4(folder.path(QString(name) + ".mp4"));
        ASSERT_TRUE(r.opened) << r.error;
        EXPECT_EQ(r.video()->packets, 60);
        EXPECT_TRUE(r.video()->dtsIncreasing);
        ASSERT_NE(r.audio(), nullptr);
        EXPECT_EQ(r.audio()->packets, meltra_test::aacFramesOf(stream.audio, spec.audioCodec));
    }
}

}  // namespace
