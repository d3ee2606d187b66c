#include "cameras/drevikcamerarig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "drevikdevicefixture.h"
#include "fake_drevik_camera/camera.h"
#include "fake_drevik_camera/generated_keys.h"
#include "fake_drevik_camera/recording_store.h"

namespace meltra_test {

namespace {

constexpr uint32_t kLiveStart = 0x11001000;
constexpr uint32_t kLiveStop = 0x11001001;
constexpr uint32_t kTalkStart = 0x100A1000;
constexpr uint32_t kTalkStop = 0x100A1001;
constexpr uint32_t kTalkData = 0x100A1002;
constexpr uint32_t kPlaybackStart = 0x11021001;
constexpr uint32_t kDownloadStart = 0x11021007;
constexpr uint16_t kAlarmOperation = 0x1000;

size_t sentOf(const fake_drevik::Camera& camera, bool audio) {
    size_t n = 0;
    for (const fake_drevik::SentFrame& s : camera.sentFrames()) {
        if (s.type == fake_drevik::kDataFrame) continue;
        if ((s.type == fake_drevik::kAudioFrame) == audio) ++n;
    }
    return n;
}

}  // namespace

struct DrevikCameraRig::Parts {
    fake_drevik::GeneratedKeys keys;  // first: the library and the camera read them
    std::unique_ptr<lantest::LanTestRuntime> lan = std::make_unique<lantest::LanTestRuntime>();
    bool started = false;
    fake_drevik::Camera camera;
    QSharedPointer<DrevikDeviceImpl> device;
};

namespace {

void scriptLive(fake_drevik::StreamScript& live, const DrevikCameraStream& stream) {
    live.video = std::make_shared<const std::vector<fake_media::Bytes>>(stream.video);
    live.audio_frames = std::make_shared<const std::vector<fake_media::Bytes>>(stream.audio);
    live.frame_limit = static_cast<int>(stream.video.size());
    live.fps = stream.fps;
    live.video_codec = 0;  // H.264
    live.width = static_cast<uint16_t>(stream.width);
    live.height = static_cast<uint16_t>(stream.height);
    live.audio_codec = 4;  // G.711 µ-law
    live.sample_rate = 8000;
    // Described before the first frame, as a camera does, so the first
    // key frame already knows the sound to record (the camera's
    // sample width code 1 reaches the frames as 16 bits).
    live.description = "{\"VideoEnable\":1,\"Video\":{\"Encoder\":\"H.264\",\"Width\":" +
                       std::to_string(stream.width) + ",\"Height\":" + std::to_string(stream.height) +
                       "},\"AudioEnable\":1,\"Audio\":{\"Encoder\":\"G711U\",\"SampleRate\":8000,"
                       "\"BitWidth\":16,\"ChannelCount\":1}}";
}

}  // namespace

DrevikCameraRig::DrevikCameraRig(const DrevikCameraStream& stream) : DrevikCameraRig(stream, {}) {}

DrevikCameraRig::DrevikCameraRig(const DrevikCameraStream& stream, const std::map<int, DrevikCameraStream>& streams)
    : parts_(std::make_unique<Parts>()) {
    lantest::ensureCoreApplication();
    // A lost camera shows after a few seconds; a busy machine's delays do not.
    WyvLanTestOptions options{false, 2, 3};
    const WyvRetError started = parts_->lan->start(options);
    EXPECT_EQ(started, Success) << "libdrevik start";
    parts_->started = started == Success;
    if (!parts_->started) return;

    parts_->camera.script([&](fake_drevik::CameraScript& s) {
        scriptLive(s.live_default, stream);
        for (const auto& [number, other] : streams) scriptLive(s.live[static_cast<uint8_t>(number)], other);
    });

    parts_->device.reset(new DrevikDeviceImpl(1, 2, parts_->lan->lan()));
    DrevikDeviceImpl& device = *parts_->device;
    device.setParam(QStringLiteral("127.0.0.1"), parts_->camera.port());
    device.setUserName(QString::fromUtf8(lantest::kUser));
    device.setPassword(QString::fromUtf8(lantest::kPassword));
    device.setUserData(lantest::drevikRecord());
    parts_->lan->registerDevice(parts_->device);
    const WyvRetError rc = device.connect(3, 20);
    EXPECT_EQ(rc, Success) << "connect to the fake camera";
    if (rc == Success) facade_.reset(new WyvNetDevice(parts_->device.staticCast<DeviceAbstract>()));
}

DrevikCameraRig::~DrevikCameraRig() {
    facade_.reset();
    QWeakPointer<DrevikDeviceImpl> stillHeld = parts_->device;
    if (parts_->device) {
        parts_->device->disconnect();
        parts_->lan->unregisterDevice(parts_->device.data());
        parts_->device.reset();
    }
    // A runtime must outlive the devices made in it. A live or recording
    // thread set of the video library may still hold the device (it lets go
    // when the library is released): its runtime is then kept to the end of
    // the process instead.
    if (stillHeld) {
        static auto* const kept = new std::vector<std::unique_ptr<lantest::LanTestRuntime>>;
        kept->push_back(std::move(parts_->lan));
    }
    parts_->lan.reset();
}

size_t DrevikCameraRig::sentVideoFrames() const { return sentOf(parts_->camera, false); }
size_t DrevikCameraRig::sentAudioFrames() const { return sentOf(parts_->camera, true); }
size_t DrevikCameraRig::liveStarts() const { return lantest::requestsOf(parts_->camera, kLiveStart).size(); }
size_t DrevikCameraRig::liveStops() const { return lantest::requestsOf(parts_->camera, kLiveStop).size(); }

void DrevikCameraRig::addRecording(int channel, int64_t beginSeconds, int64_t endSeconds) {
    parts_->camera.recordings().add(static_cast<uint8_t>(channel), fake_drevik::recording(beginSeconds, endSeconds));
}

void DrevikCameraRig::addRecording(int channel, int64_t beginSeconds, int64_t endSeconds,
                                   std::vector<fake_media::Bytes> video) {
    fake_drevik::Recording r = fake_drevik::recording(beginSeconds, endSeconds);
    r.media.video = std::make_shared<const std::vector<fake_media::Bytes>>(std::move(video));
    parts_->camera.recordings().add(static_cast<uint8_t>(channel), r);
}

size_t DrevikCameraRig::playbackStarts() const { return lantest::requestsOf(parts_->camera, kPlaybackStart).size(); }
size_t DrevikCameraRig::downloadStarts() const { return lantest::requestsOf(parts_->camera, kDownloadStart).size(); }

bool DrevikCameraRig::sendAlarm(int channel, const std::string& type, int status) {
    const std::string text = "{\"Type\":\"" + type + "\",\"Status\":" + std::to_string(status) + "}";
    return parts_->camera.sendAlarm(static_cast<uint8_t>(channel), kAlarmOperation, text);
}

void DrevikCameraRig::scriptTalkStart(int result) {
    parts_->camera.script([result](fake_drevik::CameraScript& s) { s.replies[kTalkStart].result = result; });
}

std::vector<fake_media::Bytes> DrevikCameraRig::talkData() const {
    std::vector<fake_media::Bytes> out;
    for (const fake_drevik::Request& r : lantest::requestsOf(parts_->camera, kTalkData)) out.push_back(r.payload);
    return out;
}

size_t DrevikCameraRig::talkStarts() const { return lantest::requestsOf(parts_->camera, kTalkStart).size(); }
size_t DrevikCameraRig::talkStops() const { return lantest::requestsOf(parts_->camera, kTalkStop).size(); }

bool DrevikCameraRig::waitForTalkData(size_t count) const {
    return parts_->camera.waitFor(
        [count](const fake_drevik::Camera& c) { return lantest::requestsOf(c, kTalkData).size() >= count; }, 60000);
}

std::vector<std::pair<uint32_t, uint32_t>> DrevikCameraRig::requests() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const fake_drevik::Request& r : parts_->camera.requests()) out.emplace_back(r.head.command, r.head.value);
    return out;
}

std::vector<std::string> DrevikCameraRig::requestPayloads() const {
    std::vector<std::string> out;
    for (const fake_drevik::Request& r : parts_->camera.requests()) out.emplace_back(r.payload.begin(), r.payload.end());
    return out;
}

void DrevikCameraRig::receiveTransfers(uint32_t refuseCommand, uint32_t refuseResult) {
    fake_drevik::TransferScript script;
    if (refuseCommand) script.refuse[refuseCommand] = refuseResult;
    parts_->camera.receiveTransfers(script);
}

QByteArray DrevikCameraRig::transferredData() const {
    const fake_drevik::Bytes data = parts_->camera.transfer().data;
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
}

QByteArray DrevikCameraRig::deviceFileKey() const {
    const auto& key = parts_->keys.deviceFileKey();
    return QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<int>(key.size()));
}

std::string DrevikCameraRig::loginUser() const { return parts_->camera.loginUser(); }

}  // namespace meltra_test
