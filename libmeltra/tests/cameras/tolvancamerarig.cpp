/*
 * Drives a googletest fixture by hand to get a logged-in device, and wraps that device in the
 * facade the live threads take. The constructor sets the fixture up, makes the camera, connects
 * the device and builds the facade, each step needing the one before. When set-up fails, camera
 * and device stay null and the counters answer 0 or -1. openLiveStream() comes after that: it
 * opens the stream, lets the camera describe it, and only then starts the pictures.
 */
#include "cameras/tolvancamerarig.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/wait.h"
#include "tolvandevicefixture.h"

namespace meltra_test {

namespace {

constexpr uint8_t kKeyFrameMajor = 64;

// The Tolvan device tests' fixture, driven by hand.
class TolvanFixture : public lantest::TolvanDeviceTest {
public:
    void start() { SetUp(); }
    void end() { TearDown(); }
    fake_tolvan::FakeTolvanCamera& camera() { return makeCamera(); }
    QSharedPointer<TolvanDeviceImpl> device(const fake_tolvan::FakeTolvanCamera& camera) {
        return connectedDevice(camera, 1, 2);
    }
    bool opened(TolvanDeviceImpl& device, fake_tolvan::FakeTolvanCamera& camera) {
        return openedStream(device, camera, 0, 0);
    }

private:
    // Pure virtual in testing::Test; the empty body lets the fixture be created as a plain member.
    void TestBody() override {}
};

}  // namespace

struct TolvanCameraRig::Parts {
    TolvanFixture fixture;
    fake_tolvan::FakeTolvanCamera* camera = nullptr;
    QSharedPointer<TolvanDeviceImpl> device;
    TolvanCameraStream stream;
};

TolvanCameraRig::TolvanCameraRig(const TolvanCameraStream& stream) : parts_(std::make_unique<Parts>()) {
    parts_->stream = stream;
    parts_->fixture.start();
    // A fatal assertion inside SetUp() only returns from SetUp(), so its outcome has to be asked
    // for here.
    if (::testing::Test::HasFatalFailure()) return;
    parts_->camera = &parts_->fixture.camera();
    parts_->device = parts_->fixture.device(*parts_->camera);
    if (parts_->device) facade_.reset(new WyvNetDevice(parts_->device.staticCast<DeviceAbstract>()));
}

TolvanCameraRig::~TolvanCameraRig() {
    // The rig drops its facade first, then stops the camera's stream while it still holds the
    // device; the fixture, which made both, is torn down last.
    facade_.reset();
    if (parts_->camera) parts_->camera->stopVideoStream();
    parts_->device.reset();
    parts_->fixture.end();
}

bool TolvanCameraRig::openLiveStream() {
    if (!parts_->device) return false;
    const TolvanCameraStream& s = parts_->stream;
    // Logged in and switched off again by the device, so no reader's switch
    // on is undone afterwards.
    TolvanDeviceImpl& device = *parts_->device;
    if (!parts_->fixture.opened(device, *parts_->camera)) {
        ADD_FAILURE() << "the live stream did not open";
        return false;
    }
    const std::string size = std::to_string(s.width) + "*" + std::to_string(s.height);
    parts_->camera->sendCodecTo(0, R"({"Video":{"Encoder":"H.264","Resolution":")" + size + R"("},"AudioEnable":0})");
    const bool described = ostrel::testsupport::waitUntil([&] {
        WyvVideoEncPara video;
        WyvAudioEncPara audio;
        // Success alone is not enough: the width must be the stream's own, which shows that this
        // description has arrived.
        return device.getLiveCodecInfo(0, 0, video, audio) == Success && video.width == s.width;
    }, 60000);
    EXPECT_TRUE(described) << "the codec text did not reach the device";
    fake_tolvan::VideoStreamOptions options;
    options.width = static_cast<uint16_t>(s.width);
    options.height = static_cast<uint16_t>(s.height);
    options.once = true;
    options.mark_key_frames = true;
    parts_->camera->startVideoStream(s.video, s.fps, options);
    return described;
}

int64_t TolvanCameraRig::streamedFrames() const { return parts_->camera ? parts_->camera->streamedFrames() : 0; }

size_t TolvanCameraRig::keyFrameRequests() const {
    return parts_->camera ? lantest::commandsOf(*parts_->camera, kKeyFrameMajor, 0).size() : 0;
}

int TolvanCameraRig::liveMediaMask() const {
    return parts_->camera ? parts_->camera->mediaMaskOfChannel(0) : -1;
}

}  // namespace meltra_test
