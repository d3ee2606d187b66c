// ctest-labels: tsan
// The Tolvan device's stream connections over the real libtolvan and the
// fake camera: opening with the slot as login channel, the status queries,
// the switch-off after every report of 1 and a reader's enable racing it,
// frames read back byte for byte, codec descriptions, failed switches, the
// media time-out, closing and reopening, key frames and talk on the control
// connection, and the front end's frame callbacks.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "fake_media/media_source.h"
#include "tolvandevicefixture.h"

namespace {

using fake_tolvan::FakeTolvanCamera;
using fake_tolvan::MediaHeader;
using lantest::Clock;
using lantest::commandsOf;
using lantest::QueuedFrame;
using lantest::readFrame;
using lantest::tolvanRecord;
using lantest::waitUntil;

// Runs stream opening, switching, reading and closing on a device that talks to a fake camera, and
// checks each side against the other: the device's return codes and status queries, the camera's
// record of logins and commands, and the log. Most tests connect the control connection, open a
// stream, which leaves it switched off, and enable it before sending frames. The library's reports
// arrive on their own time, so state that depends on them is waited for and not read at once. Some
// tests call the front end's callbacks directly to place a report or a frame at a chosen moment.
class TolvanStream : public lantest::TolvanDeviceTest {};

TEST_F(TolvanStream, OpensWithTheSlotAsChannel) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = makeDevice(camera, 1, 2);
    camera.holdLogins(true);
    // Success means the opening has begun, not that the login is through. With logins held at the
    // camera the stream stays at StreamOpening, the 16 in the log line below, for as long as the
    // test needs.
    ASSERT_EQ(device->openStream(0, 1, 5000), Success);
    EXPECT_EQ(device->getStreamStatus(0, 1), StreamOpening);
    EXPECT_EQ(device->openStream(0, 1, 5000), AlreadyDone);
    EXPECT_EQ(logCount("current stream state (16) does not require reopen"), 1);
    camera.holdLogins(false);
    ASSERT_TRUE(waitUntil([&] { return device->getStreamStatus(0, 1) == ConnectSucceed; }));
    ASSERT_EQ(camera.logins().size(), 1u);
    EXPECT_EQ(camera.logins()[0].channel, 1) << "slot 1 of two streams per channel";
    EXPECT_EQ(device->openStream(0, 1, 5000), AlreadyDone);
    EXPECT_FALSE(device->isStreamOpenable(0, 1));
    EXPECT_TRUE(device->isStreamOpenable(0, 0)) << "never opened";
    // The line is logged on entry: three calls for stream 1 give three lines, although two of them
    // returned AlreadyDone and the camera saw a single login.
    EXPECT_EQ(logCount(QString("open stream [%1:1]").arg(QString::fromStdString(camera.address()))), 3);
    EXPECT_EQ(camera.logins().size(), 1u);
}

TEST_F(TolvanStream, SlotsOutOfRange) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = makeDevice(camera, 1, 2);
    // The slot is channel * 2 + stream, so {0, 2} and {1, 0} both give 2, one past the end.
    // 0x40000000 * 2 is 0x80000000, which does not fit a signed 32-bit int; the expected slot
    // shows that the product is formed in a wider type and does not wrap to a negative index.
    struct Case {
        int channel, stream;
        long long slot;
    } const cases[] = {{0, 2, 2}, {1, 0, 2}, {-1, 0, -2}, {0, -1, -1}, {0x40000000, 0, 0x80000000LL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // Two cases share slot 2, so the log has to start empty for the count of 1 to belong to
        // this case.
        clearLog();
        EXPECT_EQ(device->openStream(c.channel, c.stream, 1000), InvalidParam);
        EXPECT_EQ(logCount(QString("index=%1, size=2").arg(c.slot)), 1);
        EXPECT_EQ(device->getStreamStatus(c.channel, c.stream), StreamInvalid);
        EXPECT_TRUE(device->isStreamOpenable(c.channel, c.stream)) << "15 counts as openable";
        // The calls answer a bad slot differently: opening says InvalidParam, switching and the
        // time-out say NotConnected as for a stream that is not open, and the reset says Failed.
        EXPECT_EQ(device->enableMediaTransmit(c.channel, c.stream, true), NotConnected);
        EXPECT_EQ(device->setMediaDataTimeout(c.channel, c.stream, 100), NotConnected);
        EXPECT_EQ(device->resetStreamParam(c.channel, c.stream), Failed);
        device->closeStream(c.channel, c.stream);
    }
    // This variant takes the slot index itself, without channel and stream, and has its own bounds
    // check and log text.
    EXPECT_EQ(device->getStreamStatusSafe(7), StreamInvalid);
    EXPECT_EQ(logCount("index = 7, size = 2"), 1);
    // The device was never told to connect, so a connection seen here could only come from one of
    // the refused opens.
    EXPECT_EQ(camera.accepted(), 0);
}

// After the report of 1 the stream is off until a reader enables it; frames
// then go through byte for byte, both kinds.
TEST_F(TolvanStream, ReportSwitchesOffEnableBringsTheFrames) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(openedStream(*device, camera, 0, 0));
    EXPECT_EQ(device->getLiveAVQueue(0)->size(), 0);
    // AlreadyDone shows that the report of 1 has already switched the stream off by the time the
    // helper returns.
    EXPECT_EQ(device->enableMediaTransmit(0, 0, false), AlreadyDone);

    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    EXPECT_TRUE(device->getStreamEnabled(0));
    // The mask is the camera's view of the switch: 3 while both kinds flow, 0 when off. Waiting
    // for it keeps the first frames from being sent before the camera has seen the enable.
    ASSERT_TRUE(waitUntil([&] { return camera.mediaMaskOfChannel(0) == 3; }));
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), AlreadyDone);

    const std::vector<fake_media::Bytes> video = fake_media::makeH264Frames(6, 320, 240, 3);
    const std::vector<fake_media::Bytes> audio = fake_media::makeG711Frames(3, 320, fake_media::G711Law::ALaw);
    ASSERT_EQ(video.size(), 6u);
    ASSERT_EQ(audio.size(), 3u);
    // Video i carries the timestamp 40000 + 40 * i, and the even ones (0, 2, 4) are followed by
    // audio 0, 1, 2. That makes the nine frames the loop below reads.
    for (size_t i = 0; i < video.size(); ++i) {
        MediaHeader h;
        h.v[0] = 0;  // H.264
        h.v[1] = 320;
        h.v[2] = 240;
        h.v[5] = i % 3 == 0 ? 0 : 1;  // key frame every third
        h.timestamp = 40000 + i * 40;
        camera.sendVideoTo(0, video[i], h);
        if (i % 2 == 0) {
            MediaHeader a;
            a.a32[0] = 3;  // G.711 A-law
            a.a32[1] = 8000;
            a.timestamp = 40000 + i * 40;
            camera.sendAudioTo(0, audio[i / 2], a);
        }
    }
    // Order is checked within each kind by its own counter; how audio and video interleave is left
    // open.
    size_t v = 0, a = 0;
    for (int n = 0; n < 9; ++n) {
        QueuedFrame frame;
        ASSERT_TRUE(readFrame(*device, 0, 0, frame)) << n;
        if (frame.kind == WyvMediaKindAudio) {
            ASSERT_LT(a, audio.size());
            EXPECT_EQ(frame.bytes, audio[a]);
            EXPECT_EQ(frame.codec, 3);
            EXPECT_EQ(frame.field16, 8000);
            ++a;
        } else {
            ASSERT_LT(v, video.size());
            EXPECT_EQ(frame.bytes, video[v]);
            // The kind repeats v[5] of the header sent above: 0 for the key frames 0 and 3, 1 for
            // the others.
            EXPECT_EQ(frame.kind, v % 3 == 0 ? 0u : 1u);
            // field16 is shared between the kinds: the width for video, the sample rate for audio.
            EXPECT_EQ(frame.field16, 320);
            EXPECT_EQ(frame.timestamp, static_cast<int64_t>(40000 + v * 40));
            ++v;
        }
    }
    EXPECT_EQ(v, video.size());
    EXPECT_EQ(a, audio.size());

    // This frame is left unread on purpose, so that the disable has something in the queue to
    // empty.
    camera.sendVideoTo(0, video[0], MediaHeader());
    ASSERT_TRUE(waitUntil([&] { return device->getLiveAVQueue(0)->size() == 1; }));
    ASSERT_EQ(device->enableMediaTransmit(0, 0, false), Success);
    EXPECT_EQ(device->getLiveAVQueue(0)->size(), 0) << "switched off, emptied";
    EXPECT_TRUE(waitUntil([&] { return camera.mediaMaskOfChannel(0) == 0; }));
    EXPECT_EQ(device->enableMediaTransmit(0, 0, false), AlreadyDone);
    // Frames of a stream that is off are dropped.
    camera.sendVideoTo(0, video[0], MediaHeader());
    ASSERT_EQ(device->enableMediaTransmit(0, 1, false), NotConnected) << "stream 1 is not open";
    EXPECT_EQ(logCount("index=1, handle=0x0, status=0"), 1);
}

// A reader that enables between the report of 1 and its switch-off keeps
// its media: the switch-off sees that a reader switched since.
TEST_F(TolvanStream, AnEnableBeforeTheSwitchOffKeepsItsMedia) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(openedStream(*device, camera, 0, 0));
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    void* const stream = device->getStreamHandle(0);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // What the library says after each reconnect, and the reader at once.
        sdk().TOLVAN_CONNECT_CALLBACK(stream, 1, static_cast<DeviceAbstract*>(device.data()));
        // The stream was enabled when the round began, so Success and not AlreadyDone shows that
        // the report has already made the device treat it as off.
        EXPECT_EQ(device->enableMediaTransmit(0, 0, true), Success);
        // Opening the stream logged this line once and each round adds one: 2 after round 0, 21
        // after round 19. The text is a prefix of the longer one counted below, so both outcomes
        // of the switch-off are included.
        ASSERT_TRUE(waitUntil([&] { return logCount("switch off stream 0 after its report") == round + 2; }));
        // Whichever came first, the enable has to win: a switch-off that ran earlier is undone by
        // it, and one that runs later leaves the stream alone.
        EXPECT_TRUE(device->getStreamEnabled(0));
    }
    // At least one round must have had the enable before the switch-off, or the test would not
    // have met the race it is about.
    EXPECT_GT(logCount("switch off stream 0 after its report: a reader switched since"), 0);
    ASSERT_TRUE(waitUntil([&] { return camera.mediaMaskOfChannel(0) == 3; }));
    camera.sendVideoTo(0, fake_media::Bytes(500, 0x42), MediaHeader());
    QueuedFrame frame;
    EXPECT_TRUE(readFrame(*device, 0, 0, frame));
    EXPECT_EQ(frame.bytes, fake_media::Bytes(500, 0x42));
}

// A report of 1 after a reconnect switches the stream off again.
TEST_F(TolvanStream, EveryReconnectSwitchesOffAgain) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(openedStream(*device, camera, 0, 1));
    ASSERT_EQ(device->enableMediaTransmit(0, 1, true), Success);
    ASSERT_TRUE(waitUntil([&] { return camera.mediaMaskOfChannel(1) == 3; }));
    camera.dropConnections();
    // The four conditions are waited for together, because the new login, the report of it and the
    // switch-off that follows happen one after another. No openStream is called; the library dials
    // again by itself.
    ASSERT_TRUE(waitUntil([&] { return camera.loggedInOn(1) == 1 && device->getStreamStatus(0, 1) == ConnectSucceed &&
                                       !device->getStreamEnabled(1) && camera.mediaMaskOfChannel(1) == 0; },
                          8000));
    // Success and not AlreadyDone: the enable from before the drop does not carry over to the new
    // connection.
    EXPECT_EQ(device->enableMediaTransmit(0, 1, true), Success);
}

TEST_F(TolvanStream, CodecDescriptionsReachTheirSlot) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(openedStream(*device, camera, 0, 0));
    const std::string text =
        R"({"Video":{"Encoder":"H.265","Resolution":"1920*1080"},"AudioEnable":1,)"
        R"("Audio":{"Encoder":"G711U","SampleRate":8000,"BitWidth":16}})";
    camera.sendCodecTo(0, text);
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    // The codec is part of the condition, so the wait ends on the description just sent and not
    // merely on a successful query.
    ASSERT_TRUE(waitUntil([&] {
        return device->getLiveCodecInfo(0, 0, video, audio) == Success && video.codec == WyvCodecH265;
    }));
    EXPECT_EQ(video.width, 1920);
    EXPECT_EQ(video.height, 1080);
    // The text names neither a frame rate nor a channel count; the first stays 0 and the second
    // becomes 1.
    EXPECT_EQ(video.framerateNum, 0);
    EXPECT_EQ(audio.codec, WyvCodecG711U);
    EXPECT_EQ(audio.sampleRate, 8000);
    EXPECT_EQ(audio.bitWidth, 16);
    EXPECT_EQ(audio.channelCount, 1);

    // "Stream" names the slot itself: channel 0, stream 2 is slot 1.
    camera.sendCodecTo(0, R"({"Stream":"02","Video":{"Encoder":"H.264","Resolution":"640*360"},"AudioEnable":0})");
    // The text came in on slot 0's connection, yet it is found under slot 1, which this test has
    // not opened.
    ASSERT_TRUE(waitUntil([&] {
        return device->getLiveCodecInfo(0, 1, video, audio) == Success && video.codec == WyvCodecH264;
    }));
    EXPECT_EQ(video.width, 640);

    // A text that does not parse changes nothing.
    camera.sendCodecTo(0, R"({"Video":{"Encoder":"VP9","Resolution":"1*1"},"AudioEnable":0})");
    camera.sendCodecTo(0, "not json at all");
    // Both texts count as parse errors: the second is not JSON, and the first is valid JSON with
    // an encoder the parser does not take.
    ASSERT_TRUE(waitUntil([&] { return logCount("(tltsdkipl) parse json err") == 2; }));
    ASSERT_EQ(device->getLiveCodecInfo(0, 0, video, audio), Success);
    // The variable still held slot 1's H.264 from above, so H.265 here comes from the fresh query
    // of slot 0.
    EXPECT_EQ(video.codec, WyvCodecH265);
}

// The library refuses a switch: an enable leaves the flag clear, a disable
// clears it anyway and keeps the queue.
TEST_F(TolvanStream, RefusedSwitches) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(openedStream(*device, camera, 0, 0));
    // Slot 1 stays off for the refused enable, while slot 0 is on with one frame queued for the
    // refused disable.
    ASSERT_TRUE(openedStream(*device, camera, 0, 1));
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    camera.sendVideoTo(0, fake_media::Bytes(300, 1), MediaHeader());
    ASSERT_TRUE(waitUntil([&] { return device->getLiveAVQueue(0)->size() == 1; }));

    // The library stops under the front end's feet (its callbacks fall
    // silent with it): it refuses every call with 101.
    TOLVAN_Release();
    EXPECT_EQ(device->enableMediaTransmitSafe(1, true), DeviceError);
    EXPECT_FALSE(device->getStreamEnabled(1));
    EXPECT_EQ(logCount("enable stream transmit err 101"), 1);
    EXPECT_EQ(device->enableMediaTransmitSafe(0, false), DeviceError);
    EXPECT_FALSE(device->getStreamEnabled(0));
    EXPECT_EQ(device->getLiveAVQueue(0)->size(), 1) << "the queue is not emptied";
    EXPECT_EQ(logCount("disable stream transmit err 101"), 1);
}

// The enable gives the stream 3000 ms without media before it counts as
// failed (the library's default is 10000); setMediaDataTimeout another.
TEST_F(TolvanStream, MediaTimeOuts) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->setMediaDataTimeout(0, 0, 300), NotConnected);
    EXPECT_EQ(logCount("handle=0x0, status=0"), 1);
    ASSERT_TRUE(openedStream(*device, camera, 0, 0));
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    // Nothing is sent from here on, so the time measured is the media time-out.
    auto start = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return device->getStreamStatus(0, 0) == AbnormalDisconnect; }, 9000));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The lower bound lies a little under 3000 because the clock is read after the enable
    // returned. The upper bound lies under 10000, so the library's default would fail the test.
    EXPECT_GE(took, 2800);
    EXPECT_LT(took, 8000);

    ASSERT_TRUE(waitUntil([&] { return device->getStreamStatus(0, 0) == ConnectSucceed; }, 6000));
    // The report after the reconnect clears the flag. An enable issued before that would return
    // AlreadyDone and leave the stream to be switched off afterwards.
    ASSERT_TRUE(waitUntil([&] { return !device->getStreamEnabled(0); }));
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    // The order matters: an enable sets 3000 ms, so another time-out has to be set after it. The
    // bound of 2500 below tells 200 from 3000.
    ASSERT_EQ(device->setMediaDataTimeout(0, 0, 200), Success);
    start = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return device->getStreamStatus(0, 0) == AbnormalDisconnect; }, 9000));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 2500);
}

TEST_F(TolvanStream, CloseForgetsTheHandleAndReopens) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(openedStream(*device, camera, 0, 1));
    device->closeStream(0, 1);
    EXPECT_EQ(device->getStreamStatus(0, 1), StreamClosed);
    EXPECT_EQ(device->getStreamHandle(1), nullptr);
    EXPECT_EQ(logCount(QString("close stream [TL0000000001:%1:1]").arg(QString::fromStdString(camera.address()))), 1);
    ASSERT_TRUE(waitUntil([&] { return camera.loggedInOn(1) == 0; }));
    // The library's own report of the close arrives after closeStream has returned. It is waited
    // for so that the next check sees the status after that report.
    ASSERT_TRUE(waitUntil([&] { return logCount("connect state(7) change") == 1; }));
    EXPECT_EQ(device->getStreamStatus(0, 1), StreamClosed) << "the library's last report no longer matches";
    EXPECT_EQ(device->enableMediaTransmit(0, 1, true), NotConnected);
    EXPECT_EQ(device->resetStreamParam(0, 1), Failed);
    EXPECT_EQ(logCount("reset stream connect param err -1"), 1);
    device->closeStream(0, 1);  // nothing to close
    device->closeStream(0, 0);  // never opened
    // A slot that was never opened reads Connecting, and closing it does not turn that into
    // StreamClosed.
    EXPECT_EQ(device->getStreamStatus(0, 0), Connecting);

    EXPECT_TRUE(device->isStreamOpenable(0, 1));
    ASSERT_TRUE(openedStream(*device, camera, 0, 1));
    // One login and not two: the closed connection is gone and the reopened one stands alone.
    EXPECT_EQ(camera.loggedInOn(1), 1);
    EXPECT_EQ(device->resetStreamParam(0, 1), Success);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed) << "the control connection is left alone";
}

// Refused logins and refused starts of a stream connection.
TEST_F(TolvanStream, RefusedStreams) {
    FakeTolvanCamera& camera = makeCamera();
    camera.refuseChannel(1, 0xE003);
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    // The refusal comes with the login's answer, after the open has returned, so it shows up in
    // the status and not in the return code.
    ASSERT_EQ(device->openStream(0, 1, 3000), Success);
    EXPECT_TRUE(waitUntil([&] { return device->getStreamStatus(0, 1) == ExceedConnLimit; }));
    EXPECT_EQ(device->openStream(0, 1, 3000), AlreadyDone) << "the library keeps dialling";
    device->closeStream(0, 1);

    // The control connection is already logged in, so the long name meets just the next stream.
    // The library refuses it with 103 at the start, which leaves no handle and a slot that can be
    // opened again.
    device->setUserName(QString(40, 'x'));
    EXPECT_EQ(device->openStream(0, 0, 3000), Failed);
    EXPECT_EQ(device->getStreamStatus(0, 0), UnknownStatus);
    EXPECT_EQ(logCount("open stream err 103"), 1);
    EXPECT_TRUE(device->isStreamOpenable(0, 0));
}

TEST_F(TolvanStream, KeyFramesAndTalkGoOnTheControlConnection) {
    FakeTolvanCamera& camera = makeCamera();
    // Two channels with four slots in all, so channel 1, stream 1 is slot 1 * 2 + 1 = 3, the
    // parameter expected below.
    auto device = makeDevice(camera, 2, 4);
    EXPECT_EQ(device->requestVideoIFrame(0, 0), NotConnected);
    EXPECT_EQ(device->startTalk(0), NotConnected);
    ASSERT_EQ(device->connect(3, 20), Success);
    ASSERT_TRUE(waitUntil([&] { return device->getConnectStatus() == ConnectSucceed; }));

    EXPECT_EQ(device->requestVideoIFrame(1, 1), Success);
    const auto requests = commandsOf(camera, 64, 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param, 3u) << "the slot index";
    EXPECT_EQ(requests[0].channel, TolvanDeviceImpl::kControlChannel);

    EXPECT_EQ(device->startTalk(5), Success);
    char talk[] = "talk-frame-bytes";
    // The text is 16 characters long; the terminating zero is not part of the frame.
    EXPECT_EQ(device->sendTalkData(5, talk, 16), Success);
    EXPECT_EQ(device->stopTalk(5), Success);
    EXPECT_EQ(commandsOf(camera, 68, 128).size(), 1u);
    EXPECT_EQ(commandsOf(camera, 68, 129).size(), 1u);
    // Talk data travels as frames of type 4 and not as a command with a reply, so its arrival has
    // to be waited for.
    ASSERT_TRUE(camera.waitFor(
        [&] {
            for (const fake_tolvan::Frame& f : camera.frames())
                if (f.type == 4 && f.major == 23 && f.minor == 0) return true;
            return false;
        },
        3000));
    for (const fake_tolvan::Frame& f : camera.frames()) {
        if (f.type == 4 && f.major == 23) {
            EXPECT_EQ(f.body, fake_tolvan::Bytes(talk, talk + 16));
        }
    }

    // From here on the camera answers the start of a talk with 105; the device returns DeviceError
    // and leaves the camera's number in the log.
    camera.setCommandReply(68, 128, {true, 105, 0, "", 0});
    EXPECT_EQ(device->startTalk(0), DeviceError);
    EXPECT_EQ(logCount("start talk err 105"), 1);
    camera.setCommandReply(64, 0, {true, 121, 0, "", 0});
    EXPECT_EQ(device->requestVideoIFrame(0, 1), DeviceError);
    EXPECT_EQ(logCount("request i frame err 121"), 1);
    EXPECT_EQ(device->sendTalkData(0, nullptr, 0), DeviceError);
    EXPECT_EQ(logCount("send talk data err 103"), 1);
}

// The front end's frame callbacks: a frame without record and an unknown
// context are logged and dropped; frames of a handle no slot holds go.
TEST_F(TolvanStream, FrameCallbacksDropWhatTheyCannotPlace) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(openedStream(*device, camera, 0, 0));
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    // The callbacks take the context as void*, which loses the type. The cast to the base comes
    // first because a base pointer may differ in address from the derived one.
    void* const user = static_cast<DeviceAbstract*>(device.data());
    void* const stream = device->getStreamHandle(0);

    sdk().TOLVAN_LIVE_VIDEO_CALLBACK(stream, nullptr, user);
    sdk().TOLVAN_LIVE_AUDIO_CALLBACK(stream, nullptr, user);
    EXPECT_EQ(logCount(QString::asprintf("frame=0x0, prv_data=%p, dev=%p", user, user)), 2);
    // The address of a local serves first as a context and then as a stream handle that no device
    // knows.
    int unknown = 0;
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    tolv_video_frame_s video{};
    video.data = bytes;
    video.len = sizeof bytes;
    sdk().TOLVAN_LIVE_VIDEO_CALLBACK(stream, &video, &unknown);
    EXPECT_EQ(logCount(QString::asprintf("prv_data=%p not exist", static_cast<void*>(&unknown))), 1);
    sdk().TOLVAN_LIVE_VIDEO_CALLBACK(&unknown, &video, user);
    sdk().TOLVAN_LIVE_ENCODE_CALLBACK(stream, nullptr, 0, user);
    EXPECT_EQ(logCount("parse json err"), 1);
    EXPECT_EQ(device->getLiveAVQueue(0)->size(), 0);

    // The same frame with the right handle and context goes through, so the drops above were due
    // to those two and not to the frame.
    sdk().TOLVAN_LIVE_VIDEO_CALLBACK(stream, &video, user);
    QueuedFrame frame;
    ASSERT_TRUE(readFrame(*device, 0, 0, frame));
    EXPECT_EQ(frame.bytes, std::vector<uint8_t>(bytes, bytes + 8));
    // Events and notices mean nothing.
    sdk().TOLVAN_EVENT_CALLBACK(stream, nullptr, 0, user);
    // There is nothing to check after these calls beyond their returning.
    sdk().TOLVAN_NOTIFY_CALLBACK(stream, 3, user);
}

}  // namespace
