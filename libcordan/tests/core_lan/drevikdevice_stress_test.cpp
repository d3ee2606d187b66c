// ctest-labels: tsan
// Frames flowing from the fake camera through libdrevik, the front end and
// the device to readers, while another thread connects, switches streams
// and disconnects and a third changes the registry. The threads meet only
// through std and pthread primitives, so ThreadSanitizer sees them all.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "drevikdevicefixture.h"
#include "support/stubdevice.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using lantest::QueuedFrame;
using lantest::waitUntil;

class DrevikStress : public lantest::DrevikDeviceTest {};

TEST_F(DrevikStress, FramesFlowWhileConnectionsAndStreamsChange) {
    // A camera serves one session: each round logs in to one of its own.
    constexpr int kRounds = 12;
    std::vector<std::unique_ptr<Camera>> cameras;
    for (int i = 0; i < kRounds; ++i) {
        cameras.push_back(std::make_unique<Camera>());
        cameras.back()->script([](CameraScript& s) {
            s.live_default.fps = 100;
            s.live_default.audio = false;
            s.live_default.synthetic.key_bytes = 4000;
            s.live_default.synthetic.other_bytes = 700;
        });
    }
    auto device = makeDevice(*cameras[0], 1, 2);
    std::atomic<bool> stop{false};
    std::atomic<int> read{0};
    std::atomic<int> malformed{0};

    std::vector<std::thread> readers;
    for (int stream = 0; stream < 2; ++stream) {
        readers.emplace_back([&, stream] {
            while (!stop.load()) {
                QueuedFrame frame;
                if (!lantest::readFrame(*device, 0, stream, frame, 20)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                if (frame.kind > 1 || frame.bytes.size() != frame.length || frame.length < 700) ++malformed;
                ++read;
            }
        });
    }
    std::thread registry([&] {
        while (!stop.load()) {
            QSharedPointer<DeviceAbstract> other(new StubDevice(1, 2, false));
            const quintptr key = reinterpret_cast<quintptr>(other.data());
            sdk().registerDevice(key, other);
            sdk().findDevice(key);
            sdk().unregisterDevice(key);
        }
    });

    // The rounds stop at the first failure; the threads are joined either way.
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        device->setParam(QStringLiteral("127.0.0.1"), cameras[static_cast<size_t>(round)]->port());
        if (device->connect(3, 20) != Success) {
            ADD_FAILURE() << "connect";
            break;
        }
        EXPECT_EQ(device->enableMediaTransmit(0, 0, true), Success);
        EXPECT_EQ(device->enableMediaTransmit(0, 1, true), Success);
        const int before = read.load();
        EXPECT_TRUE(waitUntil([&] { return read.load() > before + 10; }));
        EXPECT_EQ(device->enableMediaTransmit(0, 1, false), Success);
        EXPECT_EQ(device->requestVideoIFrame(0, 0), Success);
        EXPECT_EQ(device->enableMediaTransmit(0, 1, true), Success);
        device->disconnect();
        EXPECT_EQ(device->getConnectStatus(), StreamClosed);
    }
    stop.store(true);
    for (auto& t : readers) t.join();
    registry.join();
    EXPECT_GT(read.load(), 100);
    EXPECT_EQ(malformed.load(), 0);
    EXPECT_FALSE(device->getStreamEnabled(0));
    EXPECT_FALSE(device->getStreamEnabled(1));
}

}  // namespace
