// ctest-labels: tsan
// The Tolvan device under load and racing threads: many devices connecting
// to one camera at once (a login may be reported before the library handed
// the handle back), and one device whose stream reports, reader enables and
// disables, closes and reopens race while frames flow. The threads meet only
// through std and pthread primitives, so ThreadSanitizer sees them all.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "fake_media/media_source.h"
#include "tolvandevicefixture.h"

namespace {

using fake_tolvan::FakeTolvanCamera;
using lantest::QueuedFrame;
using lantest::waitUntil;

class TolvanStress : public lantest::TolvanDeviceTest {};

// 200 devices log in at once; none may stay at 16 (connecting).
TEST_F(TolvanStress, ManyConnectsAtOnceAllLogIn) {
    constexpr int kDevices = 200;
    constexpr int kThreads = 8;
    FakeTolvanCamera& camera = makeCamera();
    std::vector<QSharedPointer<TolvanDeviceImpl>> devices;
    for (int i = 0; i < kDevices; ++i) devices.push_back(makeDevice(camera));
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < kDevices; i += kThreads)
                if (devices[static_cast<size_t>(i)]->connect(5, 0) != Success) ++refused;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused.load(), 0);
    const bool all = waitUntil(
        [&] {
            for (const auto& d : devices)
                if (d->getConnectStatus() != ConnectSucceed) return false;
            return true;
        },
        30000);
    int stuck = 0;
    for (const auto& d : devices) stuck += d->getConnectStatus() == StreamOpening ? 1 : 0;
    EXPECT_TRUE(all) << stuck << " still connecting";
    EXPECT_EQ(camera.loggedInOn(TolvanDeviceImpl::kControlChannel), kDevices);
    for (const auto& d : devices) d->disconnect();
    EXPECT_TRUE(waitUntil([&] { return camera.loggedIn() == 0; }, 20000));
}

// Reports of 1, reader switches, closes and reopens of both streams race
// while the camera streams; frames read are whole, and afterwards the
// device still follows the rules.
TEST_F(TolvanStress, ReportsSwitchesAndClosesRace) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(openedStream(*device, camera, 0, 0));
    ASSERT_TRUE(openedStream(*device, camera, 0, 1));
    std::vector<fake_media::Bytes> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(fake_media::Bytes(static_cast<size_t>(700 + 100 * i), uint8_t(i)));
    camera.startVideoStream(frames, 400);

    std::atomic<bool> stop{false};
    std::atomic<int> read{0}, malformed{0}, reopens{0};
    std::vector<std::thread> threads;
    for (int stream = 0; stream < 2; ++stream) {
        threads.emplace_back([&, stream] {  // reader
            while (!stop.load()) {
                QueuedFrame frame;
                if (!lantest::readFrame(*device, 0, stream, frame, 20)) {
                    if (device->getStreamStatus(0, stream) == ConnectSucceed)
                        device->enableMediaTransmit(0, stream, true);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                const bool whole = frame.bytes.size() == frame.length && frame.length >= 700 &&
                                   frame.bytes == fake_media::Bytes(frame.length, frame.bytes[0]);
                if (!whole) ++malformed;
                ++read;
            }
        });
    }
    threads.emplace_back([&] {  // switches
        for (int i = 0; !stop.load(); ++i) {
            device->enableMediaTransmit(0, i % 2, i % 3 != 0);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    threads.emplace_back([&] {  // reports of 1, as after a reconnect
        void* const user = static_cast<DeviceAbstract*>(device.data());
        for (int i = 0; !stop.load(); ++i) {
            void* const handle = device->getStreamHandle(i % 2);
            if (handle) sdk().TOLVAN_CONNECT_CALLBACK(handle, 1, user);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    threads.emplace_back([&] {  // closes and reopens stream 1
        while (!stop.load()) {
            device->closeStream(0, 1);
            device->openStream(0, 1, 3000);
            waitUntil([&] { return stop.load() || device->getStreamStatus(0, 1) == ConnectSucceed; });
            ++reopens;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // pacing: frames flow between the reopens
        }
    });
    const int before = read.load();
    EXPECT_TRUE(waitUntil([&] { return read.load() > before + 300; }, 20000));
    // A few more reopens of stream 1 while the rest goes on.
    const int reopened = reopens.load();
    EXPECT_TRUE(waitUntil([&] { return reopens.load() >= reopened + 5; }, 20000));
    stop.store(true);
    for (auto& t : threads) t.join();
    // Off before the camera falls quiet, so no media time-out ends a stream.
    device->enableMediaTransmit(0, 0, false);
    device->enableMediaTransmit(0, 1, false);
    camera.stopVideoStream();
    EXPECT_EQ(malformed.load(), 0);

    // The rules still hold: a report of 1 switches off, a reader's enable on.
    ASSERT_TRUE(waitUntil([&] { return device->getStreamStatus(0, 0) == ConnectSucceed; }));
    const int switchOffs = logCount("switch off stream 0 after its report");
    sdk().TOLVAN_CONNECT_CALLBACK(device->getStreamHandle(0), 1, static_cast<DeviceAbstract*>(device.data()));
    ASSERT_TRUE(waitUntil([&] { return logCount("switch off stream 0 after its report") > switchOffs; }));
    EXPECT_FALSE(device->getStreamEnabled(0));
    EXPECT_EQ(device->getLiveAVQueue(0)->size(), 0);
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), AlreadyDone);
}

}  // namespace
