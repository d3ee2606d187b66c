// ctest-labels: tsan
// A live thread streaming from the scripted device while another thread
// switches its preview, pause and both recordings: the switches are atomics
// read on every packet, frames and packets move through the device's queue,
// the decode queue and the recorders' queues, all on std primitives, and
// only direct connections take part, so this program also runs under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "core_live/dreviklivethread.h"
#include "core_video/pvprotodecodethread.h"
#include "fake_media/mp4_check.h"
#include "support/livethreads.h"
#include "support/scopedclock.h"
#include "testsupport/wait.h"

namespace {

using fake_media::VideoCodec;
using meltra_test::HookedLive;
using meltra_test::LiveRig;

TEST(LiveControl, SwitchesFromAnotherThreadWhileStreaming) {
    // File names from a UTC clock: local time would go through the C
    // library's time-zone state, whose own lock ThreadSanitizer cannot see,
    // while other threads log.
    meltra_test::ScopedClock clock(QDateTime(QDate(2024, 3, 9), QTime(14, 25, 1), Qt::UTC));
    QTemporaryDir dir;
    LiveRig rig;
    WyvVideoEncPara v{WyvCodecH264, 96, 64, 25, 1, 0};
    WyvAudioEncPara a{WyvCodecG711U, 8000, 8, 1};
    rig.facade->setLiveCodecInfo(0, 0, v, a);
    const std::vector<fake_media::Bytes> video = fake_media::makeH264Frames(50, 96, 64, 5);
    const std::vector<fake_media::Bytes> sound = fake_media::makeG711Frames(50, 320, fake_media::G711Law::MuLaw);
    HookedLive<DrevikLiveThread> thread;
    meltra_test::setUp(thread, rig, 0, 0, 20);
    thread.setSavePath(0, dir.filePath("manual"));
    thread.setSavePath(1, dir.filePath("auto"));
    std::atomic<int> pictures{0};
    QObject::connect(thread.m_decodeThr, &PvProtoDecodeThread::sig_decodeVideoOK, &thread,
                     [&](yuv_frame_s*, rgb_frame_s*, bool) { ++pictures; }, Qt::DirectConnection);
    thread.previewRef() = 1;
    thread.recordStart(0);
    thread.play();

    constexpr int kRounds = 6;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<meltra_test::LiveFrame> frames =
                meltra_test::liveFrames(VideoCodec::H264, video, 96, 64, sound, 4, 1000 + 2000 * round);
            meltra_test::pushFrames(*rig.device, 0, 0, frames, 0, frames.size());
        }
        fed = true;
    });
    std::thread switcher([&] {
        for (int i = 0; !fed; ++i) {
            thread.previewRef() = i % 3 == 0 ? 0 : 1;
            if (i % 7 == 0) thread.pause();
            if (i % 7 == 1) thread.next();
            if (i % 5 == 0) thread.recordStop(1);
            else thread.recordStart(1);
            if (i % 11 == 0) thread.recordStop(0);
            if (i % 11 == 3) thread.recordStart(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        thread.next();
        thread.previewRef() = 1;
    });
    feeder.join();
    switcher.join();
    // A fast feed can be read whole while the preview was off, or end while
    // both recordings were stopped (the switcher's first round stops them):
    // one more round with the preview on and both recordings running is
    // decoded and kept whatever the switches did.
    thread.recordStart(0);
    thread.recordStart(1);
    const std::vector<meltra_test::LiveFrame> last =
        meltra_test::liveFrames(VideoCodec::H264, video, 96, 64, sound, 4, 1000 + 2000 * kRounds);
    meltra_test::pushFrames(*rig.device, 0, 0, last, 0, last.size());
    // Everything queued gets read, and the decoder, behind the reads, shows it.
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return rig.device->queued(0) == 0; }, std::chrono::seconds(60)));
    // No picture is the failure the checks below report.
    (void)ostrel::testsupport::waitUntil([&] { return pictures != 0; }, std::chrono::seconds(60));
    thread.stop();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(60)));
    thread.wait();
    EXPECT_GT(thread.recorded, 0);
    EXPECT_GT(pictures, 0);
    int files = 0;
    QDirIterator it(dir.path(), {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const fake_media::Mp4Report r = fake_media::checkMp4(it.next().toStdString());
        EXPECT_TRUE(r.opened) << r.error;
        if (r.opened && r.video() != nullptr) {
            EXPECT_TRUE(r.video()->dtsIncreasing);
            EXPECT_TRUE(r.video()->startsWithKey);
        }
        ++files;
    }
    EXPECT_GE(files, 2);
}

}  // namespace
