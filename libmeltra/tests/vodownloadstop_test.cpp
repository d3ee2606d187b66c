// ctest-labels: tsan
// stopDL from a thread of its own while a feeder keeps the download's queue
// full: the download finishes false at once, its file is closed, named and
// readable, and every thread meets through std primitives. The split
// interval changed by the owner while the download runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cameras/camerarun.h"
#include "core_vod/drevikvoddlthread.h"
#include "fake_media/mp4_check.h"
#include "support/recordings.h"
#include "support/testapplication.h"
#include "support/vodrig.h"

namespace {

using meltra_test::LiveFrame;
using Queue = ScriptedDevice::Queue;

TEST(VodDownloadStop, AStopFromAnotherThreadWhilePacketsFlowEndsTheDownload) {
    const std::vector<fake_media::Bytes> video = fake_media::makeH264Frames(50, 64, 48, 25);
    const std::vector<fake_media::Bytes> none;
    const std::vector<LiveFrame> frames =
        meltra_test::liveFrames(fake_media::VideoCodec::H264, video, 64, 48, none, 3, 1709978400000);
    for (int stopAfter : {1, 60, 400}) {
        SCOPED_TRACE(stopAfter);
        meltra_test::VodRig rig;
        rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 64, 48));
        meltra_test::RecordFolder folder;
        DrevikVodDLThread download;
        meltra_test::DownloadSignals events(download);
        ASSERT_TRUE(download.bindDevice(rig.facade, 0));
        download.setSavePath(folder.file("dl"));
        download.setReadTimeout(30000);

        std::atomic<bool> feeding{true};
        std::thread feeder([&] {
            // Pictures go on with rising stamps until the download is stopped.
            for (int64_t i = 0; feeding; ++i) {
                LiveFrame f = frames[static_cast<size_t>(i % 50)];
                f.timestamp += 2000 * (i / 50);
                if (rig.device->vodQueued(Queue::Download, 0) >= DeviceAbstract::kQueueCapacity) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    --i;
                    continue;
                }
                rig.device->pushVodVideo(Queue::Download, 0, f.codec, *f.bytes, f.width, f.height, f.timestamp);
            }
        });
        download.startDL();
        std::thread stopper([&] {
            meltra_test::waitFor([&] { return rig.device->downloadReads(0) >= stopAfter; });
            download.stopDL();
        });
        stopper.join();
        feeding = false;
        feeder.join();

        const meltra_test::DownloadSignals::Seen seen = events.seen();
        EXPECT_EQ(seen.starts, 1);
        EXPECT_EQ(seen.finishes, std::vector<bool>{false});
        EXPECT_EQ(seen.errors, 0);
        const QStringList files = meltra_test::mp4FilesUnder(folder.file(QString()));
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files[0].endsWith("_0.mp4")) << files[0].toStdString();
        const fake_media::Mp4Report m = fake_media::checkMp4(files[0].toStdString());
        ASSERT_TRUE(m.opened && m.video()) << m.error;
        EXPECT_GE(m.video()->packets, 1);
        EXPECT_LE(m.video()->packets, rig.device->downloadReads(0));
        EXPECT_TRUE(m.video()->startsWithKey);
    }
}

// The owner moves the split interval while the thread splits by it: every
// picture lands in exactly one file, whichever interval each key frame saw.
TEST(VodDownloadStop, TheSplitIntervalChangesWhileTheDownloadRuns) {
    const std::vector<fake_media::Bytes> video = fake_media::makeH264Frames(50, 64, 48, 10);
    const std::vector<fake_media::Bytes> none;
    std::vector<LiveFrame> frames = meltra_test::liveFrames(fake_media::VideoCodec::H264, video, 64, 48, none, 3,
                                                            1709978400000);
    // 400 ms apart: key frames every 4 s.
    for (size_t i = 0; i < frames.size(); ++i) frames[i].timestamp = 1709978400000 + 400 * static_cast<int64_t>(i);
    meltra_test::VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 64, 48));
    meltra_test::pushVodFrames(*rig.device, Queue::Download, frames);
    meltra_test::pushVodEnd(*rig.device, Queue::Download);
    meltra_test::RecordFolder folder;
    DrevikVodDLThread download;
    meltra_test::DownloadSignals events(download);
    ASSERT_TRUE(download.bindDevice(rig.facade, 0));
    download.setSavePath(folder.file("dl"));
    download.setReadTimeout(30000);

    std::atomic<bool> finished{false};
    std::thread owner([&] {
        for (int i = 0; !finished; ++i) download.setSaveInterval(i % 2 == 0 ? 1 : 1000);
    });
    download.startDL();
    const bool ended = events.waitForFinish();
    finished = true;
    owner.join();
    download.stopDL();
    ASSERT_TRUE(ended);

    EXPECT_EQ(events.seen().finishes, std::vector<bool>{true});
    const QStringList files = meltra_test::mp4FilesUnder(folder.file(QString()));
    ASSERT_GE(files.size(), 1);
    ASSERT_LE(files.size(), 5);  // at most one file per key frame
    int packets = 0;
    for (const QString& file : files) {
        const fake_media::Mp4Report m = fake_media::checkMp4(file.toStdString());
        ASSERT_TRUE(m.opened && m.video()) << m.error;
        EXPECT_TRUE(m.video()->startsWithKey) << file.toStdString();
        packets += m.video()->packets;
    }
    EXPECT_EQ(packets, 50);
}

}  // namespace
