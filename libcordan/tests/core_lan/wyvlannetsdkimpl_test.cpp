// The LAN front end's device side: its options, the registry, the libdrevik
// callbacks (ignored before the start, unknown user data, null frames,
// frame kinds, format progress and events from a real session) and the
// forwarding of library log lines.
#include <QWeakPointer>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "drevikdevicefixture.h"
#include "support/stubdevice.h"

namespace {

using fake_drevik::Camera;
using lantest::waitUntil;
using Sdk = WyvLanNetSdkImpl;

// The registry key and the callbacks' user data are one address, here as an integer and in
// userdataOf as void*. Taking the parameter as DeviceAbstract* converts a derived pointer to that
// base first; a derived pointer cast straight to void* could give another value, and the lookup
// would miss the device.
quintptr keyOf(DeviceAbstract* device) { return reinterpret_cast<quintptr>(device); }
void* userdataOf(DeviceAbstract* device) { return device; }

// The packets a queue holds, taken out: their kinds.
std::vector<uint32_t> drainKinds(AVPacketQueue* queue) {
    std::vector<uint32_t> kinds;
    AVPacket* packet = nullptr;
    // The emptiness check comes first and the pop waits 0, so draining ends with the queue instead
    // of waiting for more.
    while (!queue->isEmpty() && queue->pop(packet, 0) == 0) {
        if (!packet) continue;
        uint32_t kind = 0;
        // The kind is a 32-bit value four bytes into the packet's data. It is copied out because
        // that address need not be aligned, and before the free below, as the packet taken from
        // the queue is released here.
        std::memcpy(&kind, packet->data + 4, sizeof kind);
        kinds.push_back(kind);
        wyvav_packet_free(&packet);
    }
    return kinds;
}

// Opens the format progress hook, which formatStorageDisk sets once it is built.
class FormattingDevice : public DrevikDeviceImpl {
public:
    using DrevikDeviceImpl::DrevikDeviceImpl;
    using DrevikDeviceImpl::setFormatProgressCallback;
};

// A plain TEST, so no fixture starts anything: the values read are those of the process-wide
// instance before a start.
TEST(WyvLanNetSdkImplDefaults, BeforeAnyStart) {
    Sdk* sdk = Sdk::instance();
    EXPECT_EQ(sdk, Sdk::instance());
    EXPECT_FALSE(sdk->isInited());
    EXPECT_FALSE(sdk->isAutoSyncTime());
    EXPECT_EQ(sdk->getHeartbeatInterval(), 1);
    EXPECT_EQ(sdk->getHeartbeatTimeoutCount(), 3);
    // 0x1234 is just a key nothing was registered under; a miss answers with a null pointer.
    EXPECT_TRUE(sdk->findDevice(0x1234).isNull());
}

// The fixture's own SetUp starts the front end, so these tests begin with it running and stop it
// themselves where they need it stopped.
class WyvLanNetSdkImplTest : public lantest::DrevikDeviceTest {};

class WyvLanNetSdkImplOptions : public lantest::DrevikDeviceTest {
protected:
    // The options have to be filled before the base SetUp runs, because that call starts the front
    // end with them. Set afterwards they would have no effect, and a second start is refused.
    void SetUp() override {
        options_.autoSyncTime = true;
        options_.heartbeatInterval = 4;
        options_.heartbeatTimeoutCount = 7;
        DrevikDeviceTest::SetUp();
    }
};

TEST_F(WyvLanNetSdkImplOptions, StartKeepsTheOptionsOnce) {
    Sdk* sdk = &this->sdk();
    EXPECT_TRUE(sdk->isInited());
    EXPECT_TRUE(sdk->isAutoSyncTime());
    EXPECT_EQ(sdk->getHeartbeatInterval(), 4);
    EXPECT_EQ(sdk->getHeartbeatTimeoutCount(), 7);
    // A fresh options object is offered, so a start that stored its options before refusing would
    // show in the interval read next.
    EXPECT_EQ(lan().start(WyvLanTestOptions{}), AlreadyInited);
    EXPECT_EQ(sdk->getHeartbeatInterval(), 4) << "a refused start changes nothing";
    // The time sync after a connect goes out before connect returns.
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    EXPECT_EQ(lantest::requestsOf(camera, 0x10121004).size(), 1u);
    EXPECT_EQ(logCount("sync sys time err"), 0);
    Camera refusing;
    // The camera refuses the time sync with result 140, while the log line expected below ends in
    // 11: the front end logs its own error code, not the camera's number.
    refusing.script([](fake_drevik::CameraScript& s) { s.replies[0x10121004].result = 140; });
    EXPECT_TRUE(connectedDevice(refusing)) << "a refused sync leaves the connect alone";
    EXPECT_EQ(logCount("127.0.0.1 --> sync sys time err 11"), 1);
    stopFrontEnd();
    EXPECT_FALSE(sdk->isInited());
}

TEST_F(WyvLanNetSdkImplTest, RegistryInsertsReplacesAndRemoves) {
    Sdk* sdk = &this->sdk();
    QSharedPointer<DeviceAbstract> first(new StubDevice(1, 2, false));
    QSharedPointer<DeviceAbstract> second(new StubDevice(1, 2, false));
    // The weak pointer watches the first device without keeping it alive. Once first is reset the
    // registry is the sole owner, so the watch turns null exactly when the registry lets go.
    const QWeakPointer<DeviceAbstract> firstWatch = first;
    sdk->registerDevice(7, first);
    EXPECT_EQ(sdk->findDevice(7), first);
    first.reset();
    EXPECT_FALSE(firstWatch.isNull()) << "the registry holds a strong reference";
    sdk->registerDevice(7, second);
    EXPECT_TRUE(firstWatch.isNull()) << "replaced and released";
    EXPECT_EQ(sdk->findDevice(7), second);
    // Removing a key that was never registered leaves the entry under 7 alone.
    sdk->unregisterDevice(8);
    EXPECT_EQ(sdk->findDevice(7), second);
    sdk->unregisterDevice(7);
    EXPECT_TRUE(sdk->findDevice(7).isNull());
}

TEST_F(WyvLanNetSdkImplTest, CallbacksWaitForTheStart) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    stopFrontEnd();
    // Counted after the stop, since stopping may log lines of its own; a line added after this
    // point would come from the callbacks.
    const int before = logMessages().size();
    // This call carries the device's real handle and user data, so the stopped front end has to be
    // what keeps it from changing the device. The later calls pass 0x10, which points at no object
    // and must not be dereferenced.
    sdk().drevik_connect_status_callback(static_cast<mirv_session_s*>(device->getHandle()), 118,
                                        userdataOf(device.data()));
    sdk().drevik_connect_status_callback(nullptr, 118, reinterpret_cast<void*>(0x10));
    uint8_t alarm[] = "{\"Type\":0,\"Status\":1}";
    sdk().drevik_alarm_callback(nullptr, 0, alarm, sizeof alarm - 1, reinterpret_cast<void*>(0x10));
    sdk().drevik_live_data_callback(nullptr, 0, 0, nullptr, reinterpret_cast<void*>(0x10));
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
    EXPECT_NE(device->getHandle(), nullptr);
    EXPECT_EQ(logMessages().size(), before) << logMessages().join('\n').toStdString();
}

TEST_F(WyvLanNetSdkImplTest, UnknownUserDataOnlyLogs) {
    // An address no device was registered under. The callbacks may use it only as a lookup key,
    // because reading through it would crash.
    void* const stranger = reinterpret_cast<void*>(0x5a5a0);
    uint8_t payload[] = "{}";
    mirv_frame_s frame{};
    sdk().drevik_connect_status_callback(nullptr, 118, stranger);
    sdk().drevik_live_data_callback(nullptr, 0, 0, &frame, stranger);
    sdk().drevik_alarm_callback(nullptr, 0, payload, 2, stranger);
    sdk().drevik_disk_format_callback(nullptr, 50, stranger);
    // The connect status line puts its status, 118, between the address and the words, so it does
    // not match the second pattern. The four calls therefore split into one line of this form and
    // three of the other.
    EXPECT_EQ(logCount(QString::asprintf("(tltsdkipl) userdata=%p (118) not exist", stranger)), 1);
    EXPECT_EQ(logCount(QString::asprintf("(tltsdkipl) userdata=%p not exist", stranger)), 3);
}

TEST_F(WyvLanNetSdkImplTest, NullFramesAndOtherDevicesAreRefused) {
    Camera camera;
    auto drevik = makeDevice(camera);
    // The stub is registered, so the lookup succeeds, but it is no Drevik device. That case is
    // logged with a null dev, unlike the unknown address, which is logged as not existing.
    QSharedPointer<DeviceAbstract> other(new StubDevice(1, 2, false));
    sdk().registerDevice(keyOf(other.data()), other);
    mirv_frame_s frame{};
    frame.frame_type = 1;
    uint8_t payload[] = "{\"Type\":0,\"Status\":1}";
    // Right device, no frame; the next call turns it round with a frame for the wrong kind of
    // device. The log line prints both pointers, so each refusal can be told from the other.
    sdk().drevik_live_data_callback(nullptr, 0, 0, nullptr, userdataOf(drevik.data()));
    sdk().drevik_live_data_callback(nullptr, 0, 0, &frame, userdataOf(other.data()));
    sdk().drevik_alarm_callback(nullptr, 0, payload, sizeof payload - 1, userdataOf(other.data()));
    void* const none = nullptr;
    EXPECT_EQ(logCount(QString::asprintf("frame=%p, userdata=%p, dev=%p", none, userdataOf(drevik.data()),
                                         static_cast<void*>(drevik.data()))),
              1);
    EXPECT_EQ(logCount(QString::asprintf("frame=%p, userdata=%p, dev=%p", static_cast<void*>(&frame),
                                         userdataOf(other.data()), none)),
              1);
    // Two lines contain this text: the one of the refused alarm, and the one of the refused live
    // frame, whose longer text ends in the same words.
    EXPECT_EQ(logCount(QString::asprintf("userdata=%p, dev=%p", userdataOf(other.data()), none)), 2);
    sdk().unregisterDevice(keyOf(other.data()));
}

TEST_F(WyvLanNetSdkImplTest, FrameKindsReachTheirHandlers) {
    Camera camera;
    auto device = makeDevice(camera, 1, 2);
    // The callbacks below name channel 0 and stream 1, which is the stream enabled here and the
    // queue drained afterwards.
    device->setStreamEnabled(1, true);
    const uint8_t bytes[] = {1, 2, 3, 4};
    // Kind 5 is left out because it carries a description and is sent separately below. Of the
    // eight kinds sent, 0 to 4 arrive in order, and 6, 7 and 255 leave nothing in the queue.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 255u}) {
        mirv_frame_s frame{};
        frame.frame_type = kind;
        frame.data = bytes;
        frame.data_len = sizeof bytes;
        frame.video.width = 2;
        sdk().drevik_live_data_callback(nullptr, 0, 1, &frame, userdataOf(device.data()));
    }
    EXPECT_EQ(drainKinds(device->getLiveAVQueue(1)), (std::vector<uint32_t>{0, 1, 2, 3, 4}));

    const char sdp[] = "{\"VideoEnable\":1,\"Video\":{\"Encoder\":\"H.264\",\"Width\":640,\"Height\":360},\"AudioEnable\":0}";
    mirv_frame_s description{};
    description.frame_type = 5;
    description.data = reinterpret_cast<const uint8_t*>(sdp);
    // The length leaves out the terminating zero, so the handler gets the JSON text alone and has
    // to go by the length.
    description.data_len = sizeof sdp - 1;
    sdk().drevik_live_data_callback(nullptr, 0, 1, &description, userdataOf(device.data()));
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    ASSERT_EQ(device->getLiveCodecInfo(0, 1, video, audio), Success);
    EXPECT_EQ(video.codec, WyvCodecH264);
    EXPECT_EQ(video.width, 640);
    EXPECT_TRUE(device->getLiveAVQueue(1)->isEmpty()) << "a description is no frame";
}

// Format progress and events of a real session.
TEST_F(WyvLanNetSdkImplTest, FormatProgressReachesTheDeviceOnTheLibraryThread) {
    Camera camera;
    // Built by hand to reach the progress hook, so the test does the setup itself. Registration
    // comes before connect, as callbacks find the device through the registry.
    QSharedPointer<FormattingDevice> device(new FormattingDevice(1, 2, lan().lan()));
    device->setParam(QStringLiteral("127.0.0.1"), camera.port());
    device->setUserName(lantest::kUser);
    device->setPassword(lantest::kPassword);
    device->setUserData(lantest::drevikRecord());
    sdk().registerDevice(keyOf(device.data()), device);
    ASSERT_EQ(device->connect(3, 20), Success);
    std::mutex mutex;
    std::vector<int> values;
    std::vector<std::thread::id> threads;
    // The hook runs on another thread than the test, so the mutex guards both vectors. It captures
    // them by reference, which ties its use to this function's scope.
    device->setFormatProgressCallback([&](int value) {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(value);
        threads.push_back(std::this_thread::get_id());
    });
    // Each value goes out first as an event, then as progress. If events reached the hook too, the
    // list would begin 10, 10, 50, 50 and the comparison would fail. The last value, 0xFFFFFFF0,
    // is 16 below 2^32 and arrives as the int -16: it is passed on without clamping.
    for (uint32_t v : {10u, 50u, 100u, 0xFFFFFFF0u}) {
        ASSERT_TRUE(camera.sendEvent(0, v)) << "events are dropped on the way";
        ASSERT_TRUE(camera.sendFormatProgress(0, v));
    }
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return values.size() == 4;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(values, (std::vector<int>{10, 50, 100, -16}));
    EXPECT_NE(threads[0], std::this_thread::get_id());
    sdk().unregisterDevice(keyOf(device.data()));
    // The session ends while the vectors and the mutex the hook refers to still exist.
    device->disconnect();
}

// LAN devices whose end waits until every one of them has begun its end: a
// release that ends them one after another never gets them together.
class MeetingDevice : public DrevikDeviceImpl {
public:
    // Shared by all devices of one test. The mutex guards the counters: inside counts the ends
    // begun, met those that saw everybody arrive, ended those finished, whether they met or timed
    // out.
    struct Meeting {
        std::mutex mutex;
        std::condition_variable changed;
        int expected = 0;
        int inside = 0;
        int met = 0;
        int ended = 0;
    };
    MeetingDevice(Meeting& meeting, const LanContext& lan) : DrevikDeviceImpl(1, 2, lan), meeting_(meeting) {}
    // Each end reports its arrival, then waits, which gives up the mutex so that the others can
    // enter. Side by side, the third arrival makes inside 3 and all three meet. One after another,
    // the first two would time out at 1 and 2 and only the third would see 3, giving met 1 while
    // ended still reaches 3.
    void disconnect() override {
        std::unique_lock<std::mutex> lock(meeting_.mutex);
        ++meeting_.inside;
        meeting_.changed.notify_all();
        // The hang guard of a release that ends them one by one.
        if (meeting_.changed.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return meeting_.inside >= meeting_.expected; }))
            ++meeting_.met;
        ++meeting_.ended;
    }

private:
    // A reference, so the Meeting has to outlive every device that holds it; the test declares it
    // before the devices for that reason.
    Meeting& meeting_;
};

TEST_F(WyvLanNetSdkImplTest, ReleaseEndsTheLanDevicesSideBySide) {
    MeetingDevice::Meeting meeting;
    // Set before the devices are registered, so no end can read it while it changes.
    meeting.expected = 3;
    std::vector<QSharedPointer<DeviceAbstract>> devices;
    for (int i = 0; i < meeting.expected; ++i) {
        devices.emplace_back(new MeetingDevice(meeting, lan().lan()));
        sdk().registerDevice(keyOf(devices.back().data()), devices.back());
    }
    // Another kind ends on the releasing thread, beside them.
    QSharedPointer<DeviceAbstract> other(new StubDevice(1, 2, false));
    // The stub does not take part in the meeting, so the expected number stays 3.
    sdk().registerDevice(keyOf(other.data()), other);
    lan().release();
    {
        std::lock_guard<std::mutex> lock(meeting.mutex);
        EXPECT_EQ(meeting.ended, meeting.expected) << "release waits for every end";
        EXPECT_EQ(meeting.met, meeting.expected);
    }
    // The test registered these devices itself, so it also takes them out.
    for (const QSharedPointer<DeviceAbstract>& device : devices) sdk().unregisterDevice(keyOf(device.data()));
    sdk().unregisterDevice(keyOf(other.data()));
}

TEST_F(WyvLanNetSdkImplTest, LibraryLinesOfLevelsZeroToTwoAreForwarded) {
    sdk().mirv_log_callback(0, "fatal line\n");
    // Trailing newlines are cut, however many there are: the message is compared below with the
    // bare "error line".
    sdk().mirv_log_callback(1, "error line\n\n");
    sdk().mirv_log_callback(2, "warning line");
    sdk().mirv_log_callback(3, "info line");
    sdk().mirv_log_callback(4, "debug line");
    sdk().mirv_log_callback(5, "verbose line");
    // A null line has to be ignored without a crash.
    sdk().mirv_log_callback(1, nullptr);
    struct Expect {
        const char* text;
        Logger::LogLevel level;
    } const expected[] = {{"fatal line", Logger::Fatal}, {"error line", Logger::Error},
                          {"warning line", Logger::Warning}};
    for (const Expect& e : expected) {
        bool found = false;
        // Whole messages are compared, so a newline left at the end would count as not found.
        // Level and category are checked on each match.
        for (const CapturedLine& line : (*log_)->lines()) {
            if (line.message != QLatin1String(e.text)) continue;
            found = true;
            EXPECT_EQ(line.level, e.level);
            EXPECT_TRUE(line.category.isEmpty());
        }
        EXPECT_TRUE(found) << e.text;
    }
    for (const char* dropped : {"info line", "debug line", "verbose line"}) EXPECT_EQ(logCount(dropped), 0);

    // The library's own lines take the same way.
    Camera camera;
    auto device = makeDevice(camera);
    // Forty characters exceed the library's limit of 31 bytes, so it refuses the password and logs
    // that itself; finding the line shows that real library output reaches the same callback.
    device->setPassword(QString(40, 'q'));
    EXPECT_EQ(device->connect(3, 20), Failed);
    EXPECT_GE(logCount("password is too long, limit 31 bytes"), 1);
}

}  // namespace
