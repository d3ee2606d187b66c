// The Drevik device's single commands over the real libdrevik and the fake
// camera: key frames, talk, PTZ and presets, and the operations this device
// does not offer yet.
#include <QDateTime>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core_common/wyvmessagepara.h"
#include "drevikdevicefixture.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using lantest::requestsOf;

constexpr uint32_t kIFrame = 0x11001003;
constexpr uint32_t kTalkStart = 0x100A1000;
constexpr uint32_t kTalkStop = 0x100A1001;
constexpr uint32_t kTalkData = 0x100A1002;
constexpr uint32_t kPtzBase = 0x101A1000;

fake_drevik::Bytes textWithTerminator(const std::string& text) {
    fake_drevik::Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

class DrevikCommands : public lantest::DrevikDeviceTest {};

// The command pattern the later command families are built on, opened up.
class PatternDevice : public DrevikDeviceImpl {
public:
    using DrevikDeviceImpl::DrevikDeviceImpl;
    using DrevikDeviceImpl::Message;
    using DrevikDeviceImpl::plainCommand;
    using DrevikDeviceImpl::readCommand;
    using DrevikDeviceImpl::writeCommand;
};

TEST_F(DrevikCommands, KeyFrameRequest) {
    Camera camera;
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->requestVideoIFrame(-1, 0), NotConnected);
    EXPECT_EQ(device->requestVideoIFrame(0, -1), NotConnected);
    EXPECT_TRUE(camera.requests().empty()) << "negative numbers send nothing";
    EXPECT_EQ(logCount(QString::asprintf("127.0.0.1 --> handle=%p, stream=0, status=1", device->getHandle())), 1);

    ASSERT_EQ(device->requestVideoIFrame(0, 1), Success);
    ASSERT_EQ(requestsOf(camera, kIFrame).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kIFrame)[0].head.stream, 1);

    camera.script([](CameraScript& s) { s.replies[kIFrame].result = 140; });
    EXPECT_EQ(device->requestVideoIFrame(0, 0), DeviceError);
    EXPECT_EQ(logCount("127.0.0.1:0 --> request i frame failed err 140"), 1);

    // While the device announces an upgrade the status reads 11.
    device->setStatusFlag(true);
    EXPECT_EQ(device->requestVideoIFrame(0, 0), NotConnected);
    EXPECT_EQ(requestsOf(camera, kIFrame).size(), 2u);
}

TEST_F(DrevikCommands, TalkStartStopAndFrames) {
    struct Case {
        uint32_t reply;
        WyvRetError result;
    } const starts[] = {{100, Success}, {127, DeviceBusy}, {140, DeviceError}, {115, DeviceError}};
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    for (const Case& c : starts) {
        SCOPED_TRACE(c.reply);
        camera.script([&](CameraScript& s) { s.replies[kTalkStart].result = c.reply; });
        EXPECT_EQ(device->startTalk(1), c.result);
    }
    EXPECT_EQ(logCount("127.0.0.1 --> talk start err 127"), 1);
    ASSERT_EQ(requestsOf(camera, kTalkStart).size(), 4u);
    EXPECT_EQ(requestsOf(camera, kTalkStart)[0].channel, 1);

    std::vector<std::vector<char>> frames;
    for (int i = 0; i < 8; ++i) {
        std::vector<char> frame(160 + i);
        for (size_t j = 0; j < frame.size(); ++j) frame[j] = static_cast<char>(i * 31 + j);
        frames.push_back(frame);
        ASSERT_EQ(device->sendTalkData(0, frames.back().data(), static_cast<int>(frames.back().size())), Success);
    }
    ASSERT_TRUE(camera.waitFor([](const Camera& c) { return requestsOf(c, kTalkData).size() == 8; }));
    const auto received = requestsOf(camera, kTalkData);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(received[i].payload, fake_drevik::Bytes(frames[i].begin(), frames[i].end())) << "frame " << i;
    EXPECT_EQ(device->sendTalkData(0, frames[0].data(), 0), DeviceError) << "the library refuses an empty frame";
    EXPECT_EQ(device->sendTalkData(0, frames[0].data(), -1), InvalidParam);

    EXPECT_EQ(device->stopTalk(0), Success);
    camera.script([](CameraScript& s) { s.replies[kTalkStop].result = 127; });
    EXPECT_EQ(device->stopTalk(0), DeviceError) << "busy means something only at the start";
    EXPECT_EQ(logCount("127.0.0.1 --> talk stop err 127"), 1);
    EXPECT_TRUE(passwordNeverLogged());
}

TEST_F(DrevikCommands, PtzCommandsAndPresets) {
    Camera camera;
    auto device = connectedDevice(camera, 2, 4);
    ASSERT_TRUE(device);
    struct Case {
        int command;
        int speed;
        int preset;
        uint32_t sent;  // 0: nothing goes out
        fake_drevik::Bytes payload;
        uint32_t value;
        WyvRetError result;
    } const cases[] = {
        {PtzAddPreset, 128, 3, kPtzBase + 0x10, textWithTerminator("{\"ID\":3,\"Name\":\"test_002\"}"), 0, Success},
        {PtzDeletePreset, 128, 5, kPtzBase + 0x11, textWithTerminator("{\"ID\":5}"), 0, Success},
        {PtzCallPreset, 128, 7, kPtzBase + 0x12, textWithTerminator("{\"ID\":7}"), 0, Success},
        {PtzLeft, 128, 0, kPtzBase + 3, {}, 128, Success},
        {PtzStop, 0, 0, kPtzBase + 0, {}, 0, Success},
        {PtzCenter, 64, 9, kPtzBase + 15, {}, 64, Success},
        {PtzCommand19, 128, 0, 0, {}, 0, Success},
        {20, 128, 0, 0, {}, 0, InvalidParam},
        {-1, 128, 0, 0, {}, 0, InvalidParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const size_t before = camera.requests().size();
        EXPECT_EQ(device->ptzControl(1, static_cast<WyvPtzCommand>(c.command), c.speed, c.preset), c.result);
        const auto requests = camera.requests();
        if (c.sent == 0) {
            EXPECT_EQ(requests.size(), before) << "nothing sent";
            continue;
        }
        ASSERT_EQ(requests.size(), before + 1);
        const fake_drevik::Request& r = requests.back();
        EXPECT_EQ(r.head.command, c.sent);
        EXPECT_EQ(r.channel, 1);
        EXPECT_EQ(r.payload, c.payload);
        EXPECT_EQ(r.head.value, c.value);
    }
    camera.script([](CameraScript& s) { s.replies[kPtzBase + 3].result = 140; });
    EXPECT_EQ(device->ptzControl(0, PtzLeft, 128, 0), DeviceError);
    EXPECT_EQ(logCount("127.0.0.1 --> ptz ctrl cmd(3) err(140)"), 1);
}

TEST_F(DrevikCommands, CommandsNeedASessionInStatusOne) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    device->setStatusFlag(true);  // upgrading: the status reads 11
    EXPECT_EQ(device->startTalk(0), NotConnected);
    EXPECT_EQ(device->ptzControl(0, PtzUp, 128, 0), NotConnected);
    WyvDevSrchUserData info;
    EXPECT_EQ(device->getSystemInfo(0, info), NotConnected);
    EXPECT_EQ(logCount(QString::asprintf("127.0.0.1 --> handle=%p, status=11", device->getHandle())), 3);
    EXPECT_TRUE(camera.requests().empty());
    // A stream may still be switched: only the session counts there.
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), Success);
}

TEST_F(DrevikCommands, ThePatternBuildsCallsAndMapsTheResult) {
    Camera camera;
    QSharedPointer<PatternDevice> device(new PatternDevice(1, 2, lan().lan()));
    device->setParam(QStringLiteral("127.0.0.1"), camera.port());
    device->setUserName(lantest::kUser);
    device->setPassword(lantest::kPassword);
    device->setUserData(lantest::drevikRecord());
    sdk().registerDevice(reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data())),
                                                 device);
    ASSERT_EQ(device->connect(3, 20), Success);

    // A text that cannot be built: 9, its length logged, nothing sent.
    auto refuse = [](char*, int) { return -1; };
    EXPECT_EQ(device->writeCommand(drevik_set_video, 0, "build video text err", refuse, "%1 --> set video err %2"),
              BuildFailed);
    EXPECT_EQ(logCount("build video text err -1"), 1);
    EXPECT_TRUE(camera.requests().empty());

    // The text goes out with its terminator; 100 gives 0, another code 11.
    auto build = [](char* text, int capacity) { return std::snprintf(text, capacity, "{\"Key\":1}") + 1; };
    EXPECT_EQ(device->writeCommand(drevik_set_video, 1, "build video text err", build, "%1 --> set video err %2"),
              Success);
    ASSERT_EQ(requestsOf(camera, 0x10121008).size(), 1u);
    EXPECT_EQ(requestsOf(camera, 0x10121008)[0].payload, textWithTerminator("{\"Key\":1}"));
    EXPECT_EQ(requestsOf(camera, 0x10121008)[0].channel, 1);
    camera.script([](CameraScript& s) { s.replies[0x10181000].result = 141; });
    EXPECT_EQ(device->plainCommand(drevik_reboot, 2, "%1 --> reboot err %2"), DeviceError);
    EXPECT_EQ(logCount("127.0.0.1 --> reboot err 141"), 1);
    ASSERT_EQ(requestsOf(camera, 0x10181000).size(), 1u);
    EXPECT_EQ(requestsOf(camera, 0x10181000)[0].channel, 2);

    // A reply is read into the zeroed buffer with its length.
    camera.script([](CameraScript& s) { s.replies[0x10101004].payload = {'a', 'b', 'c'}; });
    PatternDevice::Message reply;
    ASSERT_EQ(device->readCommand(drevik_get_datetime, 0, "%1 --> get time err %2", reply), Success);
    EXPECT_EQ(reply.length, 3u);
    EXPECT_EQ(std::string(reply.text), "abc");
    sdk().unregisterDevice(
        reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data())));
}

// The LAN configuration goes through the search libraries, never the
// session: none of their services runs here, so both are refused (11) and
// the connected camera gets nothing.
TEST_F(DrevikCommands, LanConfigurationSkipsTheSession) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    DrevikDeviceImpl& d = *device;
    const WyvRetError results[] = {
        d.lanSetNetwork("00:11:22:33:44:55", WyvNetPara{}),
        d.lanSetFactoryTestMode(1),
    };
    for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], DeviceError) << "operation " << i;
    // A request of the session after them: the first the camera gets.
    ASSERT_EQ(d.requestVideoIFrame(0, 0), Success);
    ASSERT_TRUE(camera.waitFor([](const Camera& c) { return !c.requests().empty(); }));
    const auto requests = camera.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().head.command, kIFrame);
}

}  // namespace
