// A Drevik live thread on a real Drevik device logged in to the fake camera
// (libdrevik, its keys in a 0600 settings file): the camera's H.264 and
// G.711 reach the decoder frame by frame and a recording the MP4 checker
// accepts, and the stream is switched on and off at the camera.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>

#include "cameras/camerarun.h"
#include "cameras/drevikcamerarig.h"
#include "core_live/dreviklivethread.h"
#include "support/framepackets.h"
#include "support/livethreads.h"
#include "support/recordings.h"

namespace {

using meltra_test::DrevikCameraRig;
using meltra_test::DrevikCameraStream;
using meltra_test::HookedLive;
using meltra_test::waitFor;

constexpr int kFrames = 50;

TEST(DrevikCameraLive, EveryFrameIsDecodedAndRecordedIntoAFileTheCheckerAccepts) {
    DrevikCameraStream stream;
    stream.video = fake_media::makeH264Frames(kFrames, stream.width, stream.height, 25);
    stream.audio = fake_media::makeG711Frames(kFrames, 320, fake_media::G711Law::MuLaw);
    stream.fps = 50;
    DrevikCameraRig rig(stream);
    ASSERT_TRUE(rig.facade());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    HookedLive<DrevikLiveThread> thread;
    std::atomic<int> pictures{0};
    thread.setSaveAudio(0, true);
    meltra_test::previewAndRecord(thread, rig.facade(), folder.filePath("manual"), pictures);
    thread.play();

    ASSERT_TRUE(thread.waitForRecorded(2 * kFrames, std::chrono::seconds(60)))
        << thread.recorded << " packets; the camera sent " << rig.sentVideoFrames() << " pictures";
    EXPECT_TRUE(waitFor([&] { return pictures >= kFrames; })) << pictures << " pictures decoded";
    EXPECT_EQ(rig.liveStarts(), 1u);
    thread.stop();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
    EXPECT_EQ(pictures, kFrames);
    EXPECT_EQ(rig.sentVideoFrames(), static_cast<size_t>(kFrames));
    EXPECT_EQ(rig.sentAudioFrames(), static_cast<size_t>(kFrames));
    // Leaving, the thread switched the transmission off at the camera.
    EXPECT_TRUE(waitFor([&] { return rig.liveStops() == 1; }));

    const fake_media::Mp4Report m =
        meltra_test::checkedRecording(folder.filePath("manual"), stream.width, stream.height, kFrames);
    ASSERT_TRUE(m.opened);
    ASSERT_NE(m.audio(), nullptr);
    EXPECT_EQ(m.audio()->codec, "aac");
    EXPECT_EQ(m.audio()->channels, 1);
    EXPECT_EQ(m.audio()->sampleRate, 8000);
    EXPECT_EQ(m.audio()->packets, meltra_test::aacFramesOf(stream.audio, meltra_test::kHeaderG711U));
    EXPECT_TRUE(m.audio()->dtsIncreasing);
    EXPECT_GT(m.moofBoxes, 0);
    EXPECT_EQ(m.startTimeMs, 0);
}

}  // namespace
