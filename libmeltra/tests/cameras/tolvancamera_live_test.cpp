// A Tolvan live thread on a real Tolvan device logged in to the fake camera
// (libtolvan, its keys in a 0600 settings file): before the stream is open
// it only polls the stream's own status; once it is, the thread switches the
// media on and asks for a key frame, and the camera's H.264 reaches the
// decoder frame by frame and a recording the MP4 checker accepts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>

#include "cameras/camerarun.h"
#include "cameras/tolvancamerarig.h"
#include "core_live/tolvanlivethread.h"
#include "support/livethreads.h"

namespace {

using meltra_test::HookedLive;
using meltra_test::waitFor;
using meltra_test::TolvanCameraRig;
using meltra_test::TolvanCameraStream;

constexpr int kFrames = 50;

TEST(TolvanCameraLive, WaitsForTheStreamThenDecodesAndRecordsEveryFrame) {
    TolvanCameraStream stream;
    stream.video = fake_media::makeH264Frames(kFrames, stream.width, stream.height, 25);
    ASSERT_EQ(stream.video.size(), size_t(kFrames));
    TolvanCameraRig rig(stream);
    ASSERT_TRUE(rig.facade());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    {
        // The device is logged in but the stream is not: a thread polls the
        // stream's own status and reads nothing.
        HookedLive<TolvanLiveThread> early;
        std::atomic<int> none{0};
        meltra_test::previewAndRecord(early, rig.facade(), folder.filePath("early"), none);
        early.setConnectTimeout(200);
        early.setOpenSleepTime(100);
        early.play();
        ASSERT_TRUE(waitFor([&] { return early.polls >= 4; })) << early.polls;
        early.stop();
        ASSERT_TRUE(early.waitForEnd(std::chrono::seconds(30)));
        EXPECT_EQ(early.reads, 0);
    }
    ASSERT_TRUE(rig.openLiveStream());

    HookedLive<TolvanLiveThread> thread;
    std::atomic<int> pictures{0};
    meltra_test::previewAndRecord(thread, rig.facade(), folder.filePath("manual"), pictures);
    thread.play();
    EXPECT_TRUE(waitFor([&] { return thread.polls >= 1; }));
    ASSERT_TRUE(thread.waitForRecorded(kFrames, std::chrono::seconds(60)))
        << thread.recorded << " packets; the camera sent " << rig.streamedFrames();
    EXPECT_TRUE(waitFor([&] { return pictures >= kFrames; })) << pictures << " pictures decoded";
    EXPECT_EQ(rig.liveMediaMask() & 1, 1) << "the thread switched the video on";
    EXPECT_GE(rig.keyFrameRequests(), 1u) << "and asked for a key frame";
    thread.stop();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
    EXPECT_EQ(pictures, kFrames);
    // The camera counts a frame once its write returned, which may be after
    // the thread here has recorded it: its count is waited for, not read.
    EXPECT_TRUE(waitFor([&] { return rig.streamedFrames() >= kFrames; })) << rig.streamedFrames();
    EXPECT_EQ(rig.streamedFrames(), kFrames);
    // Leaving, the thread switched the media off at the camera.
    EXPECT_TRUE(waitFor([&] { return rig.liveMediaMask() == 0; })) << rig.liveMediaMask();

    const fake_media::Mp4Report m =
        meltra_test::checkedRecording(folder.filePath("manual"), stream.width, stream.height, kFrames);
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.audio(), nullptr);
}

}  // namespace
