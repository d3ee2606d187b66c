// ctest-labels: tsan
// Record download of a Drevik device over the real libdrevik and the fake
// camera's recordings: frames in order with the end last, the description
// in the download's own record, reads that time out, wake up or find the
// device disconnected, and refused starts, resumes and stops. The threads
// meet only through std and pthread primitives.
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "drevikdevicefixture.h"
#include "drevikvodsupport.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::localSeconds;
using fake_drevik::recording;
using lantest::QueuedFrame;
using lantest::requestsOf;
using lantest::waitUntil;

constexpr uint32_t kDownloadStart = 0x11021007;
constexpr uint32_t kDownloadStop = 0x11021008;
constexpr uint32_t kResume = 0x11021004;

const int64_t kBegin = localSeconds(2024, 5, 5, 10);

VodDownloadPara span(int64_t begin, int64_t end) {
    return VodDownloadPara{QDateTime::fromSecsSinceEpoch(begin), QDateTime::fromSecsSinceEpoch(end)};
}

bool sameRecord(const VodSdp& a, const VodSdp& b) {
    return a.channel == b.channel && a.videoEnable == b.videoEnable && a.audioEnable == b.audioEnable &&
           a.fileId == b.fileId && a.videoCodec == b.videoCodec && a.width == b.width && a.height == b.height &&
           a.audioCodec == b.audioCodec && a.sampleRate == b.sampleRate && a.channelCount == b.channelCount;
}

class DrevikDownload : public lantest::DrevikDeviceTest {};

TEST_F(DrevikDownload, FramesComeInOrderWithTheEndLast) {
    Camera camera;
    // Fewer frames than the queue holds: at link speed none may be dropped.
    camera.recordings().add(0, recording(kBegin, kBegin + 2));
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    VodSdp sdp;
    sdp.width = 99;
    ASSERT_EQ(device->vodGetDownloadSdp(0, sdp), Success);
    EXPECT_TRUE(sameRecord(sdp, VodSdp())) << "the defaults before any description";
    EXPECT_EQ(sdp.channelCount, 1);
    EXPECT_EQ(device->vodGetDownloadSdp(1, sdp), InvalidParam);
    EXPECT_EQ(logCount("vod get dl sdp channel 1"), 1);

    unsigned id = 0;
    ASSERT_EQ(device->vodDownloadStart(0, span(kBegin, kBegin + 2), id), Success);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(device->isDownloadEnabled(0));
    EXPECT_EQ(device->currentDownloadId(0), 1u);
    ASSERT_EQ(requestsOf(camera, kDownloadStart).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kDownloadStart)[0].head.value, id);
    ASSERT_EQ(requestsOf(camera, kResume).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kResume)[0].head.value, id);

    const std::vector<QueuedFrame> read =
        lantest::readToEnd([&](QueuedFrame& f) { return lantest::readDownloadFrame(*device, 0, f); });
    const std::vector<fake_drevik::SentFrame> sent = lantest::sentMedia(camera, 0, id);
    ASSERT_EQ(sent.size(), 100u) << "2 s of 25 video and 25 audio frames";
    lantest::expectSameFrames(read, sent);

    // The description went to the download's record, not to the playback's.
    ASSERT_EQ(device->vodGetDownloadSdp(0, sdp), Success);
    EXPECT_EQ(sdp.videoCodec, WyvCodecH264);
    EXPECT_EQ(sdp.width, 320);
    EXPECT_EQ(sdp.audioCodec, WyvCodecG711U);
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    unsigned fileId = 9;
    ASSERT_EQ(device->vodGetCodecInfo(0, video, audio, fileId), Success);
    EXPECT_EQ(video.codec, WyvCodecNone);
    EXPECT_EQ(fileId, 0u);

    EXPECT_EQ(device->vodDownloadStop(0, id), Success);
    EXPECT_FALSE(device->isDownloadEnabled(0));
    ASSERT_EQ(requestsOf(camera, kDownloadStop).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kDownloadStop)[0].head.value, id);
}

TEST_F(DrevikDownload, ReadsTimeOutWakeUpAndNeedTheConnection) {
    Camera camera;
    camera.script([](CameraScript& s) {
        s.playback.frame_limit = 0;  // the camera sends nothing of its own
        s.playback.audio = false;
    });
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    unsigned id = 0;
    ASSERT_EQ(device->vodDownloadStart(0, span(kBegin, kBegin + 60), id), Success);

    AVPacket* packet = nullptr;
    EXPECT_EQ(device->vodReadDLFrame(0, packet, 200), ReadTimeout);
    EXPECT_EQ(logCount("127.0.0.1 --> read frame timeout 200 ms"), 1);
    EXPECT_EQ(logCount("127.0.0.1:0 --> read vod download frame fail 8"), 1);

    // A wake-up releases a waiting reader with a null packet.
    WyvRetError woken = Failed;
    AVPacket* wokenPacket = reinterpret_cast<AVPacket*>(0x1);
    std::thread reader([&] { woken = device->vodReadDLFrame(0, wokenPacket, 20000); });
    EXPECT_EQ(device->vodWakeReadDLFrameWait(0), Success);
    reader.join();
    EXPECT_EQ(woken, Success);
    EXPECT_EQ(wokenPacket, nullptr);

    // One that finds data pushes nothing.
    fake_drevik::MediaFrame frame;
    frame.data = {0, 0, 0, 1, 0x65, 1};
    ASSERT_TRUE(camera.sendPlaybackFrame(0, id, frame));
    AVPacketQueue* queue = device->getDownloadQueue(0);
    ASSERT_TRUE(waitUntil([&] { return queue->size() == 1; }));
    EXPECT_EQ(device->vodWakeReadDLFrameWait(0), Success);
    EXPECT_EQ(queue->size(), 1);
    EXPECT_EQ(device->vodWakeReadDLFrameWait(-1), Success);
    EXPECT_EQ(device->vodWakeReadDLFrameWait(5), Success);
    EXPECT_EQ(device->vodReadDLFrame(3, packet, 0), Failed);
    EXPECT_EQ(logCount("127.0.0.1:3 --> vod download queue is null when read"), 1);

    // Disconnected: 4 at once, whatever the queue holds.
    device->disconnect();
    EXPECT_EQ(device->vodReadDLFrame(0, packet, 20000), StatusInvalid);
    EXPECT_EQ(logCount("127.0.0.1 --> vod read dl frame connet status 14 is invalid"), 1);
    EXPECT_EQ(queue->size(), 1);
}

TEST_F(DrevikDownload, RefusedStartsResumesAndStops) {
    struct Case {
        const char* name;
        uint32_t command;
        uint32_t code;
        WyvRetError expected;
        const char* line;
        size_t stops;
    } const cases[] = {
        {"no room", kDownloadStart, 115, ConnLimitReached, "127.0.0.1 --> vod download start err 115", 0},
        {"start refused", kDownloadStart, 116, DeviceError, "127.0.0.1 --> vod download start err 116", 0},
        {"resume refused", kResume, 116, DeviceError, "127.0.0.1 --> vod resume err 116", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.recordings().add(0, recording(kBegin, kBegin + 60));
        camera.script([&](CameraScript& s) { s.replies[c.command].result = c.code; });
        auto device = connectedDevice(camera);
        ASSERT_TRUE(device);
        unsigned id = 0;
        EXPECT_EQ(device->vodDownloadStart(0, span(kBegin, kBegin + 60), id), c.expected);
        EXPECT_FALSE(device->isDownloadEnabled(0));
        EXPECT_EQ(logCount(c.line), 1);
        const auto stops = requestsOf(camera, kDownloadStop);
        ASSERT_EQ(stops.size(), c.stops);
        if (c.stops) {
            EXPECT_EQ(stops[0].head.value, id);
        }
    }

    // A stop the camera refuses leaves the download running.
    Camera camera;
    camera.script([](CameraScript& s) {
        s.playback.frame_limit = 0;
        s.replies[kDownloadStop].result = 140;
    });
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    unsigned id = 0;
    ASSERT_EQ(device->vodDownloadStart(0, span(kBegin, kBegin + 60), id), Success);
    EXPECT_EQ(device->vodDownloadStop(0, id), DeviceError);
    EXPECT_EQ(logCount("127.0.0.1 --> vod download stop err 140"), 1);
    EXPECT_TRUE(device->isDownloadEnabled(0));
    fake_drevik::MediaFrame frame;
    frame.data = {0, 0, 0, 1, 0x41, 2};
    ASSERT_TRUE(camera.sendPlaybackFrame(0, id, frame));
    EXPECT_TRUE(waitUntil([&] { return device->getDownloadQueue(0)->size() == 1; })) << "its frames still queue";
    camera.script([](CameraScript& s) { s.replies.erase(kDownloadStop); });
    EXPECT_EQ(device->vodDownloadStop(0, id), Success);
    EXPECT_TRUE(device->getDownloadQueue(0)->isEmpty());
    const int dropped = logCount("invalid vod dl video data:[127.0.0.1:0]");  // the refused resume's too
    ASSERT_TRUE(camera.sendPlaybackFrame(0, id, frame));
    ASSERT_TRUE(waitUntil([&] { return logCount("invalid vod dl video data:[127.0.0.1:0]") == dropped + 1; }));
    EXPECT_TRUE(device->getDownloadQueue(0)->isEmpty());
}

TEST_F(DrevikDownload, StartNeedsASessionAndAChannel) {
    Camera camera;
    auto device = makeDevice(camera, 2);
    unsigned id = 5;
    EXPECT_EQ(device->vodDownloadStart(0, span(kBegin, kBegin + 60), id), NotConnected);
    EXPECT_EQ(device->vodDownloadStop(0, 1), NotConnected);
    EXPECT_EQ(device->vodDownloadStart(2, span(kBegin, kBegin + 60), id), InvalidParam);
    EXPECT_EQ(id, 5u);
    AVPacket* packet = nullptr;
    EXPECT_EQ(device->vodReadDLFrame(0, packet, 1000), StatusInvalid);
    EXPECT_FALSE(device->isDownloadEnabled(0));
    EXPECT_EQ(device->getDownloadQueue(2), nullptr);
    EXPECT_FALSE(device->isDownloadEnabled(2));
    device->setDownloadEnabled(2, true);  // out of range: ignored
    device->resetDownloadQueue(2);
    EXPECT_EQ(device->getVodRequestKind(2, 1), -1);
}

}  // namespace
