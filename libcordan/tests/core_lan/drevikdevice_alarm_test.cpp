// The Drevik device's alarms over the real libdrevik and the fake camera:
// the camera's reports reach the channel's callback, and the device ends
// alarms itself one interval after their last report and at the end of the
// session. The timers run on the runtime's alarm thread, on a clock the
// cases move; the main thread never runs an event loop.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core_lan/alarmtimerthread.h"
#include "drevikdevicefixture.h"

namespace {

using fake_drevik::Camera;
using lantest::waitUntil;

constexpr int kIntervalMs = 1000;
constexpr uint16_t kAlarmOperation = 0x1000;

std::string alarmText(const std::string& type, int status) {
    return "{\"Type\":" + type + ",\"Status\":" + std::to_string(status) + "}";
}

std::string motion(int status) { return alarmText("\"MotionDetect\"", status); }

// What a callback received.
class AlarmRecorder {
public:
    struct Call {
        WyvIPCAlarm alarm;
    };

    static WyvAlarmCallback callbackOf(const std::shared_ptr<AlarmRecorder>& recorder) {
        return [recorder](const WyvIPCAlarm& alarm) {
            std::lock_guard<std::mutex> lock(recorder->mutex_);
            recorder->calls_.push_back({alarm});
        };
    }

    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    bool waitCount(size_t n, int timeoutMs = 5000) const {
        return waitUntil([&] { return calls().size() >= n; }, timeoutMs);
    }
    // The (type, status) pairs in order.
    std::vector<std::pair<int, int>> pairs() const {
        std::vector<std::pair<int, int>> out;
        for (const Call& c : calls()) out.emplace_back(c.alarm.type, c.alarm.status);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class DrevikAlarms : public lantest::DrevikDeviceTest {
protected:
    // A connected device with a recorder on `channel` and the short interval.
    QSharedPointer<DrevikDeviceImpl> alarmDevice(const Camera& camera, int channels = 1, unsigned channel = 0) {
        auto device = connectedDevice(camera, channels, channels * 2);
        if (!device) return device;
        device->setAlarmIntervalMs(kIntervalMs);
        EXPECT_EQ(device->registerAlarmCallback(channel, AlarmRecorder::callbackOf(recorder_)), Success);
        return device;
    }

    // Moves the alarm clock on and returns once every timer due by then has
    // expired: a marker timer due at the new time runs after them.
    void advance(int ms) {
        lan().clock().advance(static_cast<uint64_t>(ms));
        AlarmTimerThread& timers = lan().runtime().alarmTimers();
        std::atomic<bool> reached{false};
        const int marker = timers.add([&](uint64_t) { reached = true; });
        timers.start(marker, 0, 0);
        EXPECT_TRUE(waitUntil([&] { return reached.load(); })) << "the timer thread reached the marker";
        timers.remove({marker});
    }

    // Returns once the session's receive thread has handled what the camera
    // sent before: an alarm for a channel the device does not have, sent
    // after it on the same session, has been refused.
    void passMarker(Camera& camera) {
        const QString refused = QStringLiteral("alarm cb invalid channel 7");
        const int before = logCount(refused);
        ASSERT_TRUE(camera.sendAlarm(7, kAlarmOperation, motion(1)));
        ASSERT_TRUE(waitUntil([&] { return logCount(refused) > before; }));
    }

    std::shared_ptr<AlarmRecorder> recorder_ = std::make_shared<AlarmRecorder>();
};

TEST_F(DrevikAlarms, OnThenOffGivesTwoCallsAndNoEndOfItsOwn) {
    Camera camera;
    auto device = alarmDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, motion(1)));
    ASSERT_TRUE(recorder_->waitCount(1));
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, motion(0)));
    ASSERT_TRUE(recorder_->waitCount(2));
    passMarker(camera);
    advance(3 * kIntervalMs);
    EXPECT_EQ(recorder_->pairs(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}}));
}

TEST_F(DrevikAlarms, AnAlarmTheCameraStopsReportingEndsOneIntervalLater) {
    Camera camera;
    auto device = alarmDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, motion(1)));
    ASSERT_TRUE(recorder_->waitCount(1));
    passMarker(camera);
    advance(kIntervalMs - 1);
    EXPECT_EQ(recorder_->calls().size(), 1u) << "not before the interval";
    advance(1);
    ASSERT_TRUE(recorder_->waitCount(2));
    EXPECT_EQ(recorder_->pairs(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}}));
    advance(2 * kIntervalMs);
    EXPECT_EQ(recorder_->calls().size(), 2u) << "one end only";
}

TEST_F(DrevikAlarms, AReportHalfWayStartsTheIntervalOver) {
    Camera camera;
    auto device = alarmDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, motion(1)));
    ASSERT_TRUE(recorder_->waitCount(1));
    passMarker(camera);
    advance(kIntervalMs / 2);
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, motion(1)));
    ASSERT_TRUE(recorder_->waitCount(2));
    passMarker(camera);
    // One interval after the first report, not yet one after the second.
    advance(kIntervalMs - 1);
    EXPECT_EQ(recorder_->calls().size(), 2u) << "the second report started the interval over";
    advance(1);
    ASSERT_TRUE(recorder_->waitCount(3));
    EXPECT_EQ(recorder_->pairs(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}, {0, 0}}));
}

// The camera names the type by text or number; what it does not name is
// reported as -1 and runs no timer.
TEST_F(DrevikAlarms, TypesByTextAndNumber) {
    struct Case {
        std::string type;
        int expected;
    } const cases[] = {
        {"\"MotionDetect\"", 0}, {"\"AlarmIn\"", 1}, {"\"HumanDetect\"", 2}, {"\"VoiceDetect\"", 3},
        {"0", 0},                {"1", 1},           {"2", 2},               {"10", 3},
        {"3", -1},               {"\"Smoke\"", -1},  {"[1]", -1},
    };
    Camera camera;
    auto device = alarmDevice(camera);
    ASSERT_TRUE(device);
    for (const Case& c : cases) ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, alarmText(c.type, 1)));
    ASSERT_TRUE(recorder_->waitCount(std::size(cases)));
    const auto reported = recorder_->pairs();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(reported[i], std::make_pair(cases[i].expected, 1)) << cases[i].type;
    // One end for each of the four types, none for the others.
    passMarker(camera);
    advance(kIntervalMs);
    ASSERT_TRUE(recorder_->waitCount(std::size(cases) + 4));
    advance(2 * kIntervalMs);
    const auto all = recorder_->pairs();
    ASSERT_EQ(all.size(), std::size(cases) + 4);
    std::vector<int> ended;
    for (size_t i = std::size(cases); i < all.size(); ++i) {
        EXPECT_EQ(all[i].second, 0);
        ended.push_back(all[i].first);
    }
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(DrevikAlarms, WithoutACallbackNothingIsEvenParsed) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    const std::string broken = "{\"Type\":\"MotionDetect\"";
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, broken));
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, "\x01\x02 no json"));
    passMarker(camera);
    EXPECT_EQ(logCount("(wyvmsgps)"), 0);

    ASSERT_EQ(device->registerAlarmCallback(0, AlarmRecorder::callbackOf(recorder_)), Success);
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, broken));
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, "{\"Type\":0}"));  // no status
    ASSERT_TRUE(waitUntil([&] { return logCount("(wyvmsgps)") >= 2; }));
    EXPECT_TRUE(recorder_->calls().empty());

    // An empty callback clears the channel's.
    ASSERT_EQ(device->registerAlarmCallback(0, WyvAlarmCallback()), Success);
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, motion(1)));
    passMarker(camera);
    EXPECT_TRUE(recorder_->calls().empty());
}

TEST_F(DrevikAlarms, ALostSessionEndsEachRunningAlarmOnce) {
    Camera camera;
    auto device = alarmDevice(camera);
    ASSERT_TRUE(device);
    device->setAlarmIntervalMs(60000);  // only the loss may end them
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, motion(1)));
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, alarmText("\"HumanDetect\"", 1)));
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, alarmText("\"AlarmIn\"", 1)));
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, alarmText("\"AlarmIn\"", 0)));
    ASSERT_TRUE(recorder_->waitCount(4));
    camera.setSilent(true);
    ASSERT_TRUE(recorder_->waitCount(6, 15000));
    advance(0);
    const auto all = recorder_->pairs();
    ASSERT_EQ(all.size(), 6u);
    std::vector<std::pair<int, int>> ends(all.begin() + 4, all.end());
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}));
    EXPECT_EQ(device->getConnectStatus(), AbnormalDisconnect);
}

TEST_F(DrevikAlarms, DisconnectEndsTheRunningAlarms) {
    Camera camera;
    auto device = alarmDevice(camera);
    ASSERT_TRUE(device);
    device->setAlarmIntervalMs(60000);
    ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, alarmText("\"VoiceDetect\"", 1)));
    ASSERT_TRUE(recorder_->waitCount(1));
    void* const session = device->getHandle();
    device->disconnect();
    EXPECT_EQ(recorder_->pairs(), (std::vector<std::pair<int, int>>{{3, 1}, {3, 0}}));
    const QString late = QString::asprintf("con relt [%p : 127.0.0.1] [status: 7]", session);
    ASSERT_TRUE(waitUntil([&] { return logCount(late) == 1; })) << "the library's report of the end";
    EXPECT_EQ(recorder_->calls().size(), 2u) << "the library's late report ends nothing twice";
}

TEST_F(DrevikAlarms, CallbacksBelongToTheDevicesChannels) {
    Camera camera;
    auto device = alarmDevice(camera, 4, 3);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->registerAlarmCallback(4, AlarmRecorder::callbackOf(recorder_)), InvalidParam);
    EXPECT_EQ(logCount("reg alarm cb channel 4"), 1);
    auto other = std::make_shared<AlarmRecorder>();
    ASSERT_EQ(device->registerAlarmCallback(1, AlarmRecorder::callbackOf(other)), Success);
    ASSERT_TRUE(camera.sendAlarm(3, kAlarmOperation, motion(1)));
    ASSERT_TRUE(camera.sendAlarm(1, kAlarmOperation, alarmText("\"AlarmIn\"", 1)));
    ASSERT_TRUE(camera.sendAlarm(7, kAlarmOperation, motion(1)));
    ASSERT_TRUE(camera.sendAlarm(2, kAlarmOperation, motion(1)));  // no callback there
    ASSERT_TRUE(recorder_->waitCount(1));
    ASSERT_TRUE(other->waitCount(1));
    ASSERT_TRUE(waitUntil([&] { return logCount("alarm cb invalid channel 7") == 1; }));
    EXPECT_EQ(recorder_->pairs().front(), std::make_pair(0, 1));
    EXPECT_EQ(other->pairs().front(), std::make_pair(1, 1));
    EXPECT_FALSE(device->getAlarmCallback(2));
    EXPECT_FALSE(device->getAlarmCallback(9));
}

// The device goes while its timers run: nothing calls back afterwards.
TEST_F(DrevikAlarms, ADestroyedDeviceCallsNothing) {
    Camera camera;
    QWeakPointer<DrevikDeviceImpl> watch;
    {
        auto device = alarmDevice(camera);
        ASSERT_TRUE(device);
        ASSERT_TRUE(camera.sendAlarm(0, kAlarmOperation, motion(1)));
        ASSERT_TRUE(recorder_->waitCount(1));
        watch = device;
        unregister(device);
        devices_.clear();
    }
    ASSERT_TRUE(waitUntil([&] { return watch.isNull(); }));
    advance(3 * kIntervalMs);
    EXPECT_EQ(recorder_->calls().size(), 1u);
}

}  // namespace
