// ctest-labels: tsan
// Playback of a Drevik device over the real libdrevik and the fake camera's
// recordings: frames read back byte-identical with the description first
// and the end last, refused starts and resumes, the controls, frames the
// device must drop, and channels that play and download at once, each into
// its own queue. The threads meet only through std and pthread primitives.
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "drevikdevicefixture.h"
#include "drevikvodsupport.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::localSeconds;
using fake_drevik::recording;
using fake_drevik::SentFrame;
using fake_drevik::StreamKind;
using lantest::expectSameFrames;
using lantest::QueuedFrame;
using lantest::readToEnd;
using lantest::requestJson;
using lantest::requestsOf;
using lantest::sentMedia;
using lantest::waitUntil;

constexpr uint32_t kStart = 0x11021001;
constexpr uint32_t kStop = 0x11021002;
constexpr uint32_t kPause = 0x11021003;
constexpr uint32_t kResume = 0x11021004;
constexpr uint32_t kSeek = 0x11021005;
constexpr uint32_t kSpeed = 0x11021009;

const int64_t kBegin = localSeconds(2024, 5, 5, 10);

QDateTime at(int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

VodStartPara playFrom(int64_t begin, int64_t end, int64_t seek) { return VodStartPara{at(begin), at(end), at(seek)}; }

class DrevikVod : public lantest::DrevikDeviceTest {};

TEST_F(DrevikVod, StartPlaysTheRecordingFromItsDescriptionToItsEnd) {
    Camera camera;
    camera.recordings().add(0, recording(kBegin, kBegin + 2));
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    unsigned id = 0;
    ASSERT_EQ(device->vodStart(0, playFrom(kBegin, kBegin + 2, kBegin), id), Success);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(device->currentPlaybackId(0), 1u);
    EXPECT_TRUE(device->getVodStreamEnabled(0));
    const std::vector<QueuedFrame> read =
        readToEnd([&](QueuedFrame& f) { return lantest::readVodFrame(*device, 0, f); });
    ASSERT_TRUE(waitUntil([&] { return sentMedia(camera, 0, id).size() == 100; }));
    expectSameFrames(read, sentMedia(camera, 0, id));
    EXPECT_EQ(read[0].timestamp, kBegin * 1000);
    EXPECT_EQ(read[2].timestamp, kBegin * 1000 + 40);
    EXPECT_EQ(read[2].bytes, (*fake_drevik::recordingMedia().video)[1]);

    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    unsigned fileId = 0;
    ASSERT_EQ(device->vodGetCodecInfo(0, video, audio, fileId), Success);
    EXPECT_EQ(video.codec, WyvCodecH264);
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_EQ(audio.codec, WyvCodecG711U);
    EXPECT_EQ(audio.sampleRate, 8000);
    EXPECT_EQ(fileId, 1u);

    const auto starts = requestsOf(camera, kStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].head.value, id);
    const QJsonObject json = requestJson(starts[0]);
    EXPECT_EQ(json.value("SeekTime").toString(), at(kBegin).toString("yyyyMMdd'T'HHmmss"));
    EXPECT_EQ(json.value("Stream").toInt(-1), 0);
    ASSERT_EQ(requestsOf(camera, kResume).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kResume)[0].head.value, id);
    EXPECT_EQ(logCount("127.0.0.1 --> vod start 1..."), 1);
    EXPECT_EQ(logCount("127.0.0.1 --> vod resume 1..."), 1);

    // A second start while it runs sends nothing; the first id stays.
    unsigned again = 0;
    EXPECT_EQ(device->vodStart(0, playFrom(kBegin, kBegin + 2, kBegin), again), AlreadyDone);
    EXPECT_EQ(requestsOf(camera, kStart).size(), 1u);
    EXPECT_EQ(device->currentPlaybackId(0), 1u);

    EXPECT_EQ(device->vodStop(0, id), Success);
    EXPECT_FALSE(device->getVodStreamEnabled(0));
    ASSERT_EQ(requestsOf(camera, kStop).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kStop)[0].head.value, id);
    EXPECT_EQ(device->vodStop(0, id), NotConnected) << "stopped already";
    EXPECT_EQ(requestsOf(camera, kStop).size(), 1u);
}

TEST_F(DrevikVod, RefusedStartsAndResumes) {
    struct Case {
        const char* name;
        uint32_t command;
        uint32_t code;
        WyvRetError expected;
        const char* line;
        bool stopSent;
    } const cases[] = {
        {"no room", kStart, 115, ConnLimitReached, "127.0.0.1 --> vod start 1 err 115", false},
        {"start refused", kStart, 116, DeviceError, "127.0.0.1 --> vod start 1 err 116", false},
        {"resume refused", kResume, 116, DeviceError, "127.0.0.1 --> vod resume 1 err 116", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.recordings().add(0, recording(kBegin, kBegin + 60));
        camera.script([&](CameraScript& s) { s.replies[c.command].result = c.code; });
        auto device = connectedDevice(camera);
        ASSERT_TRUE(device);
        unsigned id = 0;
        EXPECT_EQ(device->vodStart(0, playFrom(kBegin, kBegin + 60, kBegin), id), c.expected);
        EXPECT_EQ(id, 1u);
        EXPECT_FALSE(device->getVodStreamEnabled(0));
        EXPECT_EQ(logCount(c.line), 1);
        const auto stops = requestsOf(camera, kStop);
        ASSERT_EQ(stops.size(), c.stopSent ? 1u : 0u);
        if (c.stopSent) {
            EXPECT_EQ(stops[0].head.value, id) << "the camera's playback of the new id ends";
        }
        EXPECT_TRUE(camera.waitFor([](const Camera& cam) { return cam.runningStreams() == 0; }));
        unsigned next = 0;
        camera.script([&](CameraScript& s) { s.replies.erase(c.command); });
        EXPECT_EQ(device->vodStart(0, playFrom(kBegin, kBegin + 60, kBegin), next), Success) << "stopped, startable";
        EXPECT_EQ(next, 2u);
        EXPECT_EQ(device->vodStop(0, next), Success);
    }
}

TEST_F(DrevikVod, ControlsReachTheCameraWithTheIdAndSeekKeepsQueuedFrames) {
    Camera camera;
    camera.recordings().add(0, recording(kBegin, kBegin + 60));
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    unsigned id = 0;
    ASSERT_EQ(device->vodStart(0, playFrom(kBegin, kBegin + 60, kBegin), id), Success);
    AVPacketQueue* queue = device->getVodAVQueue(0);
    ASSERT_TRUE(waitUntil([&] { return queue->size() >= 10; }));
    EXPECT_EQ(device->vodPause(0, id), Success);
    EXPECT_EQ(device->vodResume(0, id), Success);
    const int queuedBeforeSeek = queue->size();
    EXPECT_EQ(device->vodSeek(0, id, at(kBegin + 40)), Success);
    EXPECT_GE(queue->size(), queuedBeforeSeek) << "nothing queued is dropped";
    EXPECT_EQ(device->vodSetSpeed(0, id, 2), Success);

    ASSERT_EQ(requestsOf(camera, kPause).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kPause)[0].head.value, id);
    ASSERT_EQ(requestsOf(camera, kResume).size(), 2u) << "the start's and this one";
    EXPECT_EQ(requestsOf(camera, kResume)[1].head.value, id);
    const auto seeks = requestsOf(camera, kSeek);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].head.value, id);
    EXPECT_EQ(requestJson(seeks[0]).value("SeekTime").toString(), at(kBegin + 40).toString("yyyyMMdd'T'HHmmss"));
    const auto speeds = requestsOf(camera, kSpeed);
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_EQ(speeds[0].head.value, id);
    EXPECT_EQ(requestJson(speeds[0]).value("Speed").toInt(), 2);

    // The frames of before the seek come first, then those from its key frame.
    std::vector<int64_t> stamps;
    while (stamps.empty() || stamps.back() < (kBegin + 40) * 1000) {
        QueuedFrame f;
        ASSERT_TRUE(lantest::readVodFrame(*device, 0, f));
        if (f.kind != WyvMediaKindAudio) stamps.push_back(f.timestamp);
    }
    ASSERT_GE(stamps.size(), static_cast<size_t>(queuedBeforeSeek / 2));
    EXPECT_EQ(stamps.front(), kBegin * 1000);
    EXPECT_EQ(stamps.back(), (kBegin + 40) * 1000);
    EXPECT_LT(stamps[stamps.size() - 2], (kBegin + 10) * 1000);
    EXPECT_EQ(device->vodStop(0, id), Success);

    // Refused controls are the caller's to know.
    camera.script([](CameraScript& s) {
        for (uint32_t c : {kPause, kResume, kSeek, kSpeed}) s.replies[c].result = 140;
    });
    EXPECT_EQ(device->vodPause(0, id), DeviceError);
    EXPECT_EQ(device->vodResume(0, id), DeviceError);
    EXPECT_EQ(device->vodSeek(0, id, at(kBegin)), DeviceError);
    EXPECT_EQ(device->vodSetSpeed(0, id, 4), DeviceError);
    for (const char* line : {"127.0.0.1 --> vod pause err 140", "127.0.0.1 --> vod resume err 140",
                             "127.0.0.1 --> vod seek err 140", "127.0.0.1 --> vod set speed err 140"})
        EXPECT_EQ(logCount(line), 1) << line;
}

// Frames of ids that are not the channel's, of a stopped channel, of a
// channel the device lacks, and past a full queue.
TEST_F(DrevikVod, FramesTheDeviceMustDrop) {
    Camera camera;
    camera.script([](CameraScript& s) {
        s.playback.frame_limit = 0;  // the camera plays nothing of its own
        s.playback.audio = false;
    });
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    unsigned id = 0;
    ASSERT_EQ(device->vodStart(0, playFrom(kBegin, kBegin + 60, kBegin), id), Success);
    fake_drevik::MediaFrame video;
    video.data = {0, 0, 0, 1, 0x65, 7, 7};
    fake_drevik::MediaFrame audio;
    audio.type = fake_drevik::kAudioFrame;
    audio.data = {1, 2, 3};
    ASSERT_TRUE(camera.sendPlaybackFrame(0, 999, video));
    ASSERT_TRUE(camera.sendPlaybackFrame(0, 998, audio));
    ASSERT_TRUE(camera.sendPlaybackFrame(5, id, video));
    ASSERT_TRUE(camera.sendPlaybackFrame(6, id, audio));
    ASSERT_TRUE(waitUntil([&] { return logCount("vod audio data invalid channel 6") == 1; }));
    EXPECT_EQ(logCount("unknown video vod id 999"), 1);
    EXPECT_EQ(logCount("unknown audio vod id 998"), 1);
    EXPECT_EQ(logCount("vod video data invalid channel 5"), 1);
    AVPacketQueue* queue = device->getVodAVQueue(0);
    EXPECT_TRUE(queue->isEmpty());

    // Nobody reads: the 151st frame is dropped, with the base's line and this one's.
    for (int i = 0; i < 151; ++i) ASSERT_TRUE(camera.sendPlaybackFrame(0, id, video));
    ASSERT_TRUE(waitUntil([&] { return logCount("handle recv vod  video err") == 1; }));
    EXPECT_EQ(queue->size(), 150);
    EXPECT_EQ(logCount("127.0.0.1 --> video buf is full (7)"), 1);
    EXPECT_EQ(logCount("127.0.0.1:0 --> handle recv vod  video err"), 1);

    EXPECT_EQ(device->vodStop(0, id), Success);
    EXPECT_TRUE(queue->isEmpty());
    ASSERT_TRUE(camera.sendPlaybackFrame(0, id, video));
    ASSERT_TRUE(camera.sendPlaybackFrame(0, id, audio));
    ASSERT_TRUE(waitUntil([&] { return logCount("invalid vod audio data:[127.0.0.1:0:1]") == 1; }));
    EXPECT_EQ(logCount("invalid vod video data:[127.0.0.1:0]"), 1);
    EXPECT_EQ(logCount("unknown video vod id 1"), 0) << "still the channel's id: only the debug line";
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(DrevikVod, ChannelsPlayAndDownloadAtOnceEachIntoItsOwnQueue) {
    Camera camera;
    fake_drevik::Recording other = recording(kBegin, kBegin + 2);
    other.media.video = nullptr;  // synthetic frames, of sizes of their own
    other.media.synthetic = {30000, 3000, 25};
    other.media.audio = false;
    camera.recordings().add(0, recording(kBegin, kBegin + 2));
    camera.recordings().add(1, other);
    auto device = connectedDevice(camera, 2);
    ASSERT_TRUE(device);

    struct Run {
        unsigned channel;
        bool download;
        unsigned id = 0;
        std::vector<QueuedFrame> read;
    };
    auto play = [&](std::vector<Run>& runs) {
        for (Run& r : runs) {
            const WyvRetError rc = r.download ? device->vodDownloadStart(r.channel, {at(kBegin), at(kBegin + 2)}, r.id)
                                              : device->vodStart(r.channel, playFrom(kBegin, kBegin + 2, kBegin), r.id);
            ASSERT_EQ(rc, Success);
        }
        std::vector<std::thread> readers;
        for (Run& r : runs)
            readers.emplace_back([&] {
                r.read = readToEnd([&](QueuedFrame& f) {
                    return r.download ? lantest::readDownloadFrame(*device, r.channel, f)
                                      : lantest::readVodFrame(*device, r.channel, f);
                });
            });
        for (std::thread& t : readers) t.join();
        for (Run& r : runs) {
            SCOPED_TRACE(r.id);
            const size_t media = r.channel == 0 ? 100 : 50;
            ASSERT_TRUE(waitUntil([&] { return sentMedia(camera, static_cast<uint8_t>(r.channel), r.id).size() == media; }));
            expectSameFrames(r.read, sentMedia(camera, static_cast<uint8_t>(r.channel), r.id));
        }
    };
    // Two playbacks; then a playback beside a download.
    std::vector<Run> both{{0, false, 0, {}}, {1, false, 0, {}}};
    play(both);
    EXPECT_EQ(both[0].id, 1u);
    EXPECT_EQ(both[1].id, 2u);
    for (const Run& r : both) EXPECT_EQ(device->vodStop(r.channel, r.id), Success);
    std::vector<Run> mixed{{1, true, 0, {}}, {0, false, 0, {}}};
    play(mixed);
    EXPECT_EQ(mixed[0].id, 3u);
    EXPECT_EQ(mixed[1].id, 4u);
    EXPECT_EQ(device->currentDownloadId(1), 3u);
    EXPECT_EQ(device->currentPlaybackId(1), 2u) << "a download leaves the channel's playback id";
}

TEST_F(DrevikVod, PlaybacksAndDownloadsDrawFromOneCounter) {
    Camera camera;
    camera.recordings().serve(true);
    auto device = connectedDevice(camera, 2);
    ASSERT_TRUE(device);
    unsigned first = 0, download = 0, second = 0;
    ASSERT_EQ(device->vodStart(0, playFrom(kBegin, kBegin + 60, kBegin), first), Success);
    ASSERT_EQ(device->vodDownloadStart(0, {at(kBegin), at(kBegin + 60)}, download), Success);
    ASSERT_EQ(device->vodStart(1, playFrom(kBegin, kBegin + 60, kBegin), second), Success);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(download, 2u);
    EXPECT_EQ(second, 3u);
    unsigned none = 0;
    EXPECT_EQ(device->vodStart(2, playFrom(kBegin, kBegin + 60, kBegin), none), InvalidParam);
    EXPECT_EQ(requestsOf(camera, kStart).size(), 2u);
}

TEST_F(DrevikVod, PlaybackNeedsASession) {
    Camera camera;
    auto device = makeDevice(camera);
    unsigned id = 77;
    EXPECT_EQ(device->vodStart(0, playFrom(kBegin, kBegin + 60, kBegin), id), NotConnected);
    EXPECT_EQ(id, 77u);
    EXPECT_FALSE(device->getVodStreamEnabled(0));
    EXPECT_EQ(device->vodStop(0, 1), NotConnected);
    EXPECT_EQ(device->vodPause(0, 1), NotConnected);
    EXPECT_EQ(device->vodSeek(0, 1, at(kBegin)), NotConnected);
    void* const none = nullptr;
    EXPECT_EQ(logCount(QString::asprintf("127.0.0.1 --> handle=%p, status=0", none)), 4);
}

}  // namespace
