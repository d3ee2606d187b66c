// Talk from a DevAudioThread through a real Drevik device logged in to the
// fake camera: every captured 640-byte block reaches the camera as one
// 320-byte A-law talk message, and stopping talk reaches it too. The
// capture is the test's stand-in (no sound card here).
#include <gtest/gtest.h>

#include <QMetaObject>

#include "cameras/drevikcamerarig.h"
#include "core_audio/audioplayer.h"
#include "core_audio/devaudiothread.h"
#include "fake_media/media_source.h"
#include "support/fakeaudioseam.h"

namespace {

using meltra_test::DrevikCameraRig;
using meltra_test::DrevikCameraStream;

constexpr int kBlocks = 10;

TEST(DrevikCameraTalk, CapturedBlocksReachTheCameraAsTalkData) {
    meltra_test::FakeAudioSeam seam;
    DrevikCameraRig rig{DrevikCameraStream{}};
    ASSERT_TRUE(rig.facade());

    DevAudioThread thread;
    ASSERT_EQ(thread.bindDevice(rig.facade()), 0);
    thread.start();
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "startTalk", Qt::QueuedConnection));
    meltra_test::PcmFeed* feed = seam.waitForInput(1);
    ASSERT_NE(feed, nullptr) << "the camera's accepted talk opens the capture";
    EXPECT_EQ(rig.talkStarts(), 1u);

    // The tone as 16-bit PCM blocks of 40 ms, and as the camera should get it.
    const std::vector<fake_media::Bytes> pcm = fake_media::makePcmFrames(kBlocks, 320);
    const std::vector<fake_media::Bytes> alaw = fake_media::makeG711Frames(kBlocks, 320, fake_media::G711Law::ALaw);
    ASSERT_EQ(pcm.size(), size_t(kBlocks));
    ASSERT_EQ(alaw.size(), size_t(kBlocks));
    for (const fake_media::Bytes& block : pcm) {
        ASSERT_EQ(block.size(), 640u);
        feed->feed(QByteArray(reinterpret_cast<const char*>(block.data()), int(block.size())));
    }
    ASSERT_TRUE(rig.waitForTalkData(kBlocks)) << rig.talkData().size() << " talk messages";
    const std::vector<fake_media::Bytes> received = rig.talkData();
    ASSERT_EQ(received.size(), size_t(kBlocks));
    for (size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].size(), 320u);
        EXPECT_EQ(received[i], alaw[i]);
    }

    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "stopTalk", Qt::BlockingQueuedConnection));
    EXPECT_EQ(rig.talkStops(), 1u);
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &thread, [&] { EXPECT_EQ(thread.player()->getAudioInput(), nullptr); }, Qt::BlockingQueuedConnection));
    thread.stop();
}

}  // namespace
