// The Drevik device's live streams over the real libdrevik and the fake
// camera: which slot a switch names, frames from the camera read back
// byte-identical from the device's queues, refused starts, stream
// descriptions, and frames the device must drop.
#include <QString>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "drevikdevicefixture.h"
#include "fake_media/media_check.h"
#include "fake_media/media_source.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::MediaFormat;
using fake_drevik::MediaFrame;
using lantest::drevikRecord;
using lantest::QueuedFrame;
using lantest::readFrame;
using lantest::requestsOf;
using lantest::waitUntil;

constexpr uint32_t kLiveStart = 0x11001000;
constexpr uint32_t kLiveStop = 0x11001001;

class DrevikLive : public lantest::DrevikDeviceTest {};

TEST_F(DrevikLive, SwitchNamesTheSlotOfChannelAndStream) {
    Camera camera;
    camera.script([](CameraScript& s) { s.live_default.fps = 5; });
    auto device = connectedDevice(camera, 2, 4);
    ASSERT_TRUE(device);
    struct Case {
        int channel, stream, slot;
    } const cases[] = {{0, 1, 1}, {1, 1, 3}, {1, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ASSERT_EQ(device->enableMediaTransmit(c.channel, c.stream, true), Success);
        EXPECT_TRUE(device->getStreamEnabled(c.slot));
        const auto starts = requestsOf(camera, kLiveStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back().channel, c.channel);
        EXPECT_EQ(starts.back().head.stream, c.stream);
    }
    EXPECT_FALSE(device->getStreamEnabled(0));
    EXPECT_EQ(requestsOf(camera, kLiveStart).size(), 3u);

    EXPECT_EQ(device->enableMediaTransmit(0, 1, true), AlreadyDone);
    EXPECT_EQ(requestsOf(camera, kLiveStart).size(), 3u) << "a second enable sends nothing";
    EXPECT_EQ(device->enableMediaTransmit(0, 0, false), AlreadyDone);
    EXPECT_TRUE(requestsOf(camera, kLiveStop).empty());

    ASSERT_EQ(device->enableMediaTransmit(1, 1, false), Success);
    EXPECT_FALSE(device->getStreamEnabled(3));
    ASSERT_EQ(requestsOf(camera, kLiveStop).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kLiveStop)[0].channel, 1);

    for (auto bad : {std::pair{2, 0}, std::pair{0, 2}, std::pair{1, 5}, std::pair{-1, 0}, std::pair{0, -1}})
        EXPECT_EQ(device->enableMediaTransmit(bad.first, bad.second, true), InvalidParam);
    EXPECT_EQ(requestsOf(camera, kLiveStart).size(), 3u);
}

// Real H.264 and G.711 from the camera, in both media formats, reach the
// reader as they were sent: the frame at offset 48, its time stamp at 32.
TEST_F(DrevikLive, FramesReadBackByteIdentical) {
    const auto video = std::make_shared<const std::vector<fake_media::Bytes>>(fake_media::makeH264Frames(12, 320, 240, 6));
    const auto audio = std::make_shared<const std::vector<fake_media::Bytes>>(fake_media::makeG711Frames(12));
    ASSERT_EQ(video->size(), 12u);
    ASSERT_EQ(audio->size(), 12u);
    struct Case {
        const char* name;
        uint32_t version;
        MediaFormat format;
    } const cases[] = {{"new format", 0x20002, MediaFormat::New}, {"old format", 0x10001, MediaFormat::Old}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.script([&](CameraScript& s) {
            auto& live = s.live[1];
            live.format = c.format;
            live.video = video;
            live.audio_frames = audio;
            live.frame_limit = 12;
            live.fps = 60;
            live.video_codec = 0;
            live.width = 320;
            live.height = 240;
            live.audio_codec = 4;
            live.sample_rate = 8000;
            live.sample_width = 1;
        });
        auto device = connectedDevice(camera, 1, 2, drevikRecord(c.version));
        ASSERT_TRUE(device);
        ASSERT_EQ(device->enableMediaTransmit(0, 1, true), Success);
        std::vector<QueuedFrame> videoRead, audioRead;
        while (videoRead.size() + audioRead.size() < 24) {
            QueuedFrame f;
            ASSERT_TRUE(readFrame(*device, 0, 1, f)) << "after " << videoRead.size() << " video frames";
            (f.kind == WyvMediaKindAudio ? audioRead : videoRead).push_back(f);
        }
        // The camera notes a frame as it hands it over: the last notes may
        // come after the frames.
        ASSERT_TRUE(waitUntil([&] { return camera.sentFrameCount() >= 24; }));
        std::vector<fake_drevik::SentFrame> sentVideo, sentAudio;
        for (const auto& s : camera.sentFrames())
            if (s.type != fake_drevik::kDataFrame) (s.type == fake_drevik::kAudioFrame ? sentAudio : sentVideo).push_back(s);
        ASSERT_EQ(sentVideo.size(), 12u);
        ASSERT_EQ(sentAudio.size(), 12u);
        std::vector<fake_media::Bytes> units;
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(videoRead[i].bytes, (*video)[i]) << "video frame " << i;
            EXPECT_EQ(videoRead[i].timestamp, static_cast<int64_t>(sentVideo[i].timestamp));
            EXPECT_EQ(videoRead[i].kind, i % 6 == 0 ? 0u : 1u);
            EXPECT_EQ(videoRead[i].field16, 320);
            EXPECT_EQ(audioRead[i].bytes, (*audio)[i]) << "audio frame " << i;
            EXPECT_EQ(audioRead[i].timestamp, static_cast<int64_t>(sentAudio[i].timestamp));
            EXPECT_EQ(audioRead[i].codec, 4);
            EXPECT_EQ(audioRead[i].field16, 8000);
            units.push_back(videoRead[i].bytes);
        }
        EXPECT_EQ(fake_media::decodeH264Pictures(units), 12);
        device->disconnect();
    }
}

TEST_F(DrevikLive, RefusedStartLeavesTheSlotOffAndEmpty) {
    struct Case {
        uint32_t result;
        WyvRetError expected;
    } const cases[] = {{116, DeviceError}, {115, ConnLimitReached}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Camera camera;
        camera.script([&](CameraScript& s) {
            s.replies[kLiveStart].result = c.result;
            s.replies[kLiveStart].delay_ms = 2000;
        });
        auto device = connectedDevice(camera);
        ASSERT_TRUE(device);
        WyvRetError result = Success;
        std::thread start([&] { result = device->enableMediaTransmit(0, 0, true); });
        // Frames that come while the start waits are queued...
        ASSERT_TRUE(camera.waitFor([](const Camera& cam) { return !requestsOf(cam, kLiveStart).empty(); }));
        MediaFrame frame;
        frame.data = {0, 0, 0, 1, 0x65, 1, 2, 3};
        for (int i = 0; i < 3; ++i) camera.sendLiveFrame(0, 0, 0, frame);
        EXPECT_TRUE(waitUntil([&] { return device->getLiveAVQueue(0)->size() == 3; }));
        start.join();
        // ...and go with the refusal.
        EXPECT_EQ(result, c.expected);
        EXPECT_FALSE(device->getStreamEnabled(0));
        EXPECT_TRUE(device->getLiveAVQueue(0)->isEmpty());
        EXPECT_EQ(logCount(QString("live start [127.0.0.1:0] err %1").arg(c.result)), 1);
    }
}

TEST_F(DrevikLive, StoppingEmptiesTheQueueEvenWhenRefused) {
    Camera camera;
    camera.script([](CameraScript& s) {
        s.live_default.fps = 100;
        s.replies[kLiveStop].result = 140;
    });
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    ASSERT_TRUE(waitUntil([&] { return device->getLiveAVQueue(0)->size() >= 3; }));
    EXPECT_EQ(device->enableMediaTransmit(0, 0, false), Success);
    EXPECT_FALSE(device->getStreamEnabled(0));
    EXPECT_EQ(logCount("live stop [127.0.0.1:0] err 140"), 1);
    // The camera keeps sending; a frame for the other slot, sent after
    // them on the same session, marks that they were all handled.
    device->setStreamEnabled(1, true);
    MediaFrame marker;
    marker.data = {5, 4, 3, 2, 1};
    ASSERT_TRUE(camera.sendLiveFrame(0, 1, 1, marker));
    ASSERT_TRUE(waitUntil([&] { return !device->getLiveAVQueue(1)->isEmpty(); }));
    EXPECT_TRUE(device->getLiveAVQueue(0)->isEmpty()) << "frames of a stream switched off are dropped";
}

TEST_F(DrevikLive, DescriptionFillsTheCodecRecordsABrokenOneKeepsThem) {
    const std::string description =
        "{\"VideoEnable\":1,\"Video\":{\"Encoder\":\"H.265\",\"Width\":1280,\"Height\":720},\"AudioEnable\":1,"
        "\"Audio\":{\"Encoder\":\"G711A\",\"SampleRate\":8000,\"BitWidth\":16,\"ChannelCount\":1}}";
    Camera camera;
    camera.script([&](CameraScript& s) {
        s.live[1].description = description;
        s.live[1].fps = 5;
    });
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->enableMediaTransmit(0, 1, true), Success);
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    ASSERT_TRUE(waitUntil([&] {
        device->getLiveCodecInfo(0, 1, video, audio);
        return video.codec == WyvCodecH265;
    }));
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 720);
    EXPECT_EQ(audio.codec, WyvCodecG711A);
    EXPECT_EQ(audio.sampleRate, 8000);
    EXPECT_EQ(logCount(QString("live sdp: %1, len: %2").arg(QString::fromStdString(description)).arg(description.size())), 1);

    MediaFrame broken;
    broken.type = fake_drevik::kDataFrame;
    broken.data = {'{', '"', 'V', 'i', 'd'};
    ASSERT_TRUE(camera.sendLiveFrame(0, 1, 1, broken));
    ASSERT_TRUE(waitUntil([&] { return logCount("live sdp: {\"Vid, len: 5") == 1; }));
    device->getLiveCodecInfo(0, 1, video, audio);
    EXPECT_EQ(video.codec, WyvCodecH265);
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(audio.codec, WyvCodecG711A);

    // A description of a slot the device does not have changes nothing.
    MediaFrame elsewhere;
    elsewhere.type = fake_drevik::kDataFrame;
    elsewhere.data.assign(description.begin(), description.end());
    ASSERT_TRUE(camera.sendLiveFrame(7, 1, 1, elsewhere));
    ASSERT_TRUE(waitUntil([&] { return logCount("live sdp: ") == 3; }));
}

// Frames for slots that are off or that the device does not have, and the
// old-format video header whose type says audio (its width then reads as a
// channel count, possibly 0): dropped or queued, never divided by.
TEST_F(DrevikLive, UnusualFramesAreDroppedOrQueuedSafely) {
    Camera camera;
    camera.script([](CameraScript& s) { s.live_default.fps = 1; });
    auto device = connectedDevice(camera, 1, 2, drevikRecord(0x10001));
    ASSERT_TRUE(device);
    MediaFrame frame;
    frame.data = {9, 8, 7, 6};
    ASSERT_TRUE(camera.sendLiveFrame(0, 0, 0, frame, MediaFormat::Old));
    ASSERT_TRUE(camera.sendLiveFrame(5, 1, 1, frame, MediaFormat::Old));
    ASSERT_TRUE(camera.sendLiveFrame(0, 7, 7, frame, MediaFormat::Old));
    // A frame for a slot switched on, sent after them on the same session:
    // once it is queued, the three were handled.
    device->setStreamEnabled(1, true);
    MediaFrame marker;
    marker.data = {1, 3, 5, 7, 9};
    ASSERT_TRUE(camera.sendLiveFrame(0, 1, 1, marker, MediaFormat::Old));
    ASSERT_TRUE(waitUntil([&] { return !device->getLiveAVQueue(1)->isEmpty(); }));
    EXPECT_TRUE(device->getLiveAVQueue(0)->isEmpty());
    EXPECT_EQ(device->getLiveAVQueue(1)->size(), 1) << "the marker only";
    QueuedFrame queued;
    ASSERT_TRUE(readFrame(*device, 0, 1, queued));
    EXPECT_EQ(queued.bytes, marker.data);

    MediaFrame oddVideo;
    oddVideo.type = fake_drevik::kAudioFrame;
    oddVideo.width = 0;
    oddVideo.height = 0;
    oddVideo.timestamp = 77;
    oddVideo.data = {1, 2, 3, 4, 5};
    const fake_drevik::Bytes payload = fake_drevik::encodeOldVideo(oddVideo);
    fake_drevik::AppHead head;
    head.stream = 1;
    head.command = 0x10061002;  // old video
    head.length = static_cast<uint32_t>(payload.size());
    ASSERT_TRUE(camera.sendApp(0, 1, head, payload));
    ASSERT_TRUE(waitUntil([&] { return device->getLiveAVQueue(1)->size() == 1; }));
    QueuedFrame read;
    ASSERT_TRUE(readFrame(*device, 0, 1, read));
    EXPECT_EQ(read.kind, WyvMediaKindAudio);
    EXPECT_EQ(read.field24, 0) << "the width, read as the channel count";
    EXPECT_EQ(read.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(read.timestamp, 77);
}

TEST_F(DrevikLive, EnableNeedsASession) {
    Camera camera;
    auto device = makeDevice(camera);
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), NotConnected);
    EXPECT_FALSE(device->getStreamEnabled(0));
    EXPECT_EQ(logCount("handle is null"), 1);
}

}  // namespace
