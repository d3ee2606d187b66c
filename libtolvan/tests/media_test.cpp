// Live media and notices over a real connection: FFmpeg-made H.264 and G.711.
#include <gtest/gtest.h>

#include <thread>

#include "fake_tolvan_camera.h"
#include "fake_media/media_source.h"
#include "support/tolvan_test_support.h"
#include "tolvan_sdk.h"

using fake_tolvan::Bytes;
using fake_tolvan::FakeTolvanCamera;
using fake_tolvan::MediaHeader;
using tolvan_test::LogCapture;
using tolvan_test::Recorder;

namespace {

// A test here sends through cam_, the device end of one live connection, and reads the outcome
// from rec_, which collects what the library's callbacks deliver. SetUp ends when both ends have
// seen the connection come up.
class Media : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(tolvan_test::initLibrary(), 100);
        ip_ = tolvan_test::nextAddress();
        FakeTolvanCamera::Config cfg;
        cfg.port = tolvan_test::cameraPort();
        cfg.address = ip_;
        cam_ = std::make_unique<FakeTolvanCamera>(cfg);
        ASSERT_TRUE(cam_->start());
        ASSERT_EQ(tolvan_test::connect(ip_, 0, cfg.user, cfg.password, &rec_, &h_), 100);
        ASSERT_TRUE(rec_.waitState(1, 5000));
        // State 1 is seen on the library's side. This also waits for the camera's own count, so no
        // test starts sending before the camera has caught up.
        ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(5) == 1; }, 3000));
    }
    // The order matters: disconnect, give state 6 up to five seconds to arrive, release the
    // library, and only then destroy the camera it was talking to.
    void TearDown() override {
        TOLVAN_Disconnect(h_);
        rec_.waitState(6, 5000);
        TOLVAN_Release();
        cam_.reset();
    }
    std::string ip_;
    std::unique_ptr<FakeTolvanCamera> cam_;
    // Its address is handed to connect(), so it must stay in place until TearDown has released the
    // library.
    Recorder rec_;
    // Null until connect() fills it. gtest runs TearDown even after a fatal failure in SetUp, so
    // the disconnect there can be handed this null.
    TOLVAN_HANDLE h_ = nullptr;
};

}  // namespace

TEST_F(Media, VideoAndAudioFramesReachTheCallbacksInOrder) {
    std::vector<Bytes> video = fake_media::makeH264Frames(30, 320, 240);
    std::vector<Bytes> audio = fake_media::makeG711Frames(30);
    ASSERT_EQ(video.size(), 30u);
    ASSERT_EQ(audio.size(), 30u);
    // Annex B start code and an IDR first.
    ASSERT_GE(video[0].size(), 5u);
    // The OR is zero only if all three bytes are zero, so the four-byte start code 00 00 00 01
    // passes and the short form 00 00 01 does not.
    EXPECT_EQ(video[0][0] | video[0][1] | video[0][2], 0);
    for (size_t i = 0; i < video.size(); ++i) {
        MediaHeader v;
        // The length cycles through 32, 36 and 40: frame 1 gets 36, frame 3 is back at 32.
        v.header_len = static_cast<uint16_t>(32 + (i % 3) * 4);  // headers longer than 32 are skipped over
        v.v[0] = 0;
        v.v[1] = 320;
        v.v[2] = 240;
        v.v[3] = 25;
        v.v[4] = 2;
        // Of the 30 frames, 0 and 25 are marked 1 and the others 2.
        v.v[5] = i % 25 == 0 ? 1 : 2;
        v.extra = static_cast<uint32_t>(i);
        v.timestamp = 1000000ull + i * 40000;
        cam_->sendVideo(video[i], v);
        MediaHeader a;
        a.a32[0] = 3;
        a.a32[1] = 8000;
        a.a32[2] = 1;
        a.timestamp = 1000000ull + i * 40000;
        cam_->sendAudio(audio[i], a);
    }
    // Fatal, because the loops below use the received positions as indices into video and audio;
    // 30 of each keeps them in range.
    ASSERT_TRUE(rec_.waitFor([&] { return rec_.video().size() == 30 && rec_.audio().size() == 30; }, 5000));
    auto got = rec_.video();
    for (size_t i = 0; i < got.size(); ++i) {
        // Comparing by position checks the order as well as the content.
        EXPECT_EQ(got[i].data, video[i]) << i;
        EXPECT_EQ(got[i].desc.len, video[i].size());
        EXPECT_EQ(got[i].desc.width, 320u);
        EXPECT_EQ(got[i].desc.height, 240u);
        EXPECT_EQ(got[i].desc.param1, 25u);
        EXPECT_EQ(got[i].desc.param2, 2u);
        EXPECT_EQ(got[i].desc.frame_type, i % 25 == 0 ? 1u : 2u);
        EXPECT_EQ(got[i].desc.extra, i);
        EXPECT_EQ(got[i].desc.timestamp, 1000000ull + i * 40000);
    }
    auto gotAudio = rec_.audio();
    for (size_t i = 0; i < gotAudio.size(); ++i) {
        EXPECT_EQ(gotAudio[i].data, audio[i]);
        EXPECT_EQ(gotAudio[i].desc.codec, 3u);
        EXPECT_EQ(gotAudio[i].desc.sample_rate, 8000u);
        EXPECT_EQ(gotAudio[i].desc.sample_width, 1u);
        EXPECT_EQ(gotAudio[i].desc.timestamp, 1000000ull + i * 40000);
    }
}

TEST_F(Media, BadMediaHeadersAndSilentMajors) {
    LogCapture log;
    MediaHeader bad;
    bad.frame_len = 3;  // H + F differs from the body
    cam_->sendVideo(Bytes(10, 1), bad);
    cam_->sendAudio(Bytes(10, 1), bad);
    for (uint8_t m : {19, 20, 21}) cam_->sendMessage(m, 0, 0, 0, Bytes{1, 2});
    cam_->sendMessage(52, 128, 0, 0, {});  // a reply with cookie 0
    ASSERT_TRUE(log.waitFor("invalid media head", 3000));
    // A message the library logs, behind them on the same connection: once
    // its line is in, theirs are.
    cam_->sendMessage(47, 0, 0, 0, {});
    // The major is the high byte and the minor the low one: 47 is 0x2f, the minor is 0.
    EXPECT_TRUE(log.waitFor("unknown msg 0x2f00", 3000));
    EXPECT_EQ(log.count("invalid media head"), 2);
    auto lines = log.lines();
    // Two media head lines and the marker's make three, which leaves no room for a line from 19,
    // 20, 21 or the reply with cookie 0.
    EXPECT_EQ(lines.size(), 3u) << (lines.empty() ? "" : lines.back());  // and the marker's
    // Sent after the lines were counted, since a non-zero cookie that nobody waits for adds a line
    // of its own.
    cam_->sendMessage(52, 128, 0, 0x123456789ull, {});
    EXPECT_TRUE(log.waitFor("found no userdata", 3000));
    EXPECT_TRUE(rec_.video().empty());
    EXPECT_TRUE(rec_.audio().empty());
    // State 1 is still the only one, so the bad headers did not cost the connection.
    EXPECT_EQ(rec_.states(), (std::vector<int>{1}));
}

TEST_F(Media, EncodeEventsAndNotices) {
    cam_->sendMessage(18, 0, 0, 0, Bytes{'{', '"', 'v', '"', '}'});
    cam_->sendMessage(66, 0, 0, 0, Bytes{'m', 'o', 't', 'i', 'o', 'n'});
    cam_->sendMessage(57, 130, 55, 0, {});
    cam_->sendMessage(78, 128, 9, 0, {});
    // The notice is sent last on the connection, so its arrival means the three messages before it
    // have been handled too.
    ASSERT_TRUE(rec_.waitFor([&] { return !rec_.notices().empty(); }, 3000));
    EXPECT_EQ(rec_.encodes(), (std::vector<std::string>{"{\"v\"}"}));
    EXPECT_EQ(rec_.events(), (std::vector<std::string>{"motion"}));
    EXPECT_EQ(rec_.diskFormats(), (std::vector<int>{55}));
    EXPECT_EQ(rec_.notices(), (std::vector<int>{9}));
}

TEST_F(Media, StreamKeepsTheMediaClockAlive) {
    TOLVAN_SetMediaDataTimeout(h_, 1500);
    cam_->startVideoStream(fake_media::makeH264Frames(25, 320, 240), 25);
    // Three seconds of the 25 fps stream, twice the time-out.
    rec_.waitFor([&] { return rec_.video().size() >= 75; }, 15000);
    EXPECT_EQ(rec_.states(), (std::vector<int>{1}));
    // The wait above may give up early without failing the test. Forty frames at 25 fps take 1.6
    // seconds, just longer than the 1500 ms time-out.
    EXPECT_GT(rec_.video().size(), 40u);
    // Switching video off stops the fake's stream; with audio still asked for, the clock runs out.
    EXPECT_EQ(TOLVAN_EnableMediaTransmit(h_, 0, 1), 100);
    EXPECT_TRUE(rec_.waitState(8, 6000));
    cam_->stopVideoStream();
}
