// ctest-labels: tsan
// Facade copies made and dropped on several threads while a library thread
// delivers frames for the device and the front end stops and starts: while
// one copy lives the registry keeps the device, and the last copy's end
// takes it out. The threads meet only through std primitives and the
// registry's std::mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core_facade/wyvnetdevice.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "lantestruntime.h"

namespace {

TEST(WyvNetDeviceRace, CopiesFramesAndRestartsRacing) {
    lantest::LanTestRuntime lan;
    WyvLanNetSdkImpl& sdk = lan.sdk();
    ASSERT_EQ(lan.start(), Success);
    auto base = std::make_unique<WyvNetDevice>(ProtoDrevik, 1, 2, lan.runtime());
    const quintptr key = reinterpret_cast<quintptr>(base->device().data());
    void* user = base->device().data();

    std::atomic<bool> stop{false};
    std::atomic<int> lost{0};
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop) {
                std::vector<WyvNetDevice> copies(8, *base);
                WyvNetDevice assigned(ProtoTolvan, 1, 2, lan.runtime());
                assigned = copies.back();
            }
        });
    threads.emplace_back([&] {
        uint8_t bytes[256] = {};
        mirv_frame_s frame{};
        frame.frame_type = 1;
        frame.data = bytes;
        frame.data_len = sizeof bytes;
        while (!stop) {
            if (sdk.findDevice(key).isNull()) ++lost;
            sdk.drevik_live_data_callback(nullptr, 0, 0, &frame, user);
            ++delivered;
        }
    });
    // The front end stopped and started under the callbacks.
    for (int i = 0; i < 20; ++i) {
        lan.release();
        ASSERT_EQ(lan.start(), Success);
    }
    while (delivered < 2000) std::this_thread::yield();
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(lost, 0) << "a copy going early cut the device off";
    base.reset();
    EXPECT_TRUE(sdk.findDevice(key).isNull());
    lan.release();
}

}  // namespace
