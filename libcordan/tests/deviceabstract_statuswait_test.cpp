// ctest-labels: tsan
// Waiting for a device status instead of polling it: the connection status
// (set directly or with the handle in one step) and a stream's status, set
// before the wait, while it waits, never (the wait ends at its time-out
// with the status read last), and a give-up condition made true while it
// waits (a stop).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "support/stubdevice.h"
#include "testsupport/wait.h"

namespace {

using ostrel::testsupport::waitUntil;

enum class When { Before, During, Never, GiveUpDuring };

struct Row {
    const char* name;
    When when;
    // Sets the wanted status on the device.
    std::function<void(StubDevice&)> reach;
    // The wait under test; its read counts its looks.
    std::function<bool(StubDevice&, int timeoutMs, const std::function<bool()>& giveUp, std::atomic<int>& looks,
                       WyvChannelStatus& last)>
        wait;
};

bool connectWait(StubDevice& d, int timeoutMs, const std::function<bool()>& giveUp, std::atomic<int>& looks,
                 WyvChannelStatus& last) {
    return d.waitStatus(
        [&] {
            ++looks;
            return d.getConnectStatus();
        },
        ConnectSucceed, timeoutMs, giveUp, &last);
}

bool streamWait(StubDevice& d, int timeoutMs, const std::function<bool()>& giveUp, std::atomic<int>& looks,
                WyvChannelStatus& last) {
    return d.waitStatus(
        [&] {
            ++looks;
            return d.getSlotStreamStatus(1);
        },
        ConnectSucceed, timeoutMs, giveUp, &last);
}

TEST(DeviceStatusWait, WakesOnEveryWayAStatusIsSetAndEndsOnItsTimeOrAStop) {
    const auto setStatus = [](StubDevice& d) { d.setConnectStatus(ConnectSucceed); };
    const auto store = [](StubDevice& d) { d.storeConnection(reinterpret_cast<void*>(0x10), ConnectSucceed); };
    const auto stream = [](StubDevice& d) { d.setStreamStatus(1, ConnectSucceed); };
    // The long waits are ten minutes: one that returns was woken.
    const Row rows[] = {
        {"connect status set before", When::Before, setStatus, connectWait},
        {"connect status set during", When::During, setStatus, connectWait},
        {"connection stored during", When::During, store, connectWait},
        {"connect status never set", When::Never, setStatus, connectWait},
        {"stopped during the connect wait", When::GiveUpDuring, setStatus, connectWait},
        {"stream status set before", When::Before, stream, streamWait},
        {"stream status set during", When::During, stream, streamWait},
        {"stream status never set", When::Never, stream, streamWait},
        {"stopped during the stream wait", When::GiveUpDuring, stream, streamWait},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StubDevice d(1, 2);
        d.setConnectStatus(AuthFail);
        d.setStreamStatus(1, AuthFail);
        if (row.when == When::Before) row.reach(d);
        std::atomic<bool> stop{false};
        std::atomic<int> looks{0};
        std::atomic<int> result{-1};
        WyvChannelStatus last = Connecting;
        const int timeoutMs = row.when == When::Never ? 150 : 600000;
        std::thread waiter([&] {
            result = row.wait(d, timeoutMs, [&] { return stop.load(); }, looks, last) ? 1 : 0;
        });
        if (row.when == When::During || row.when == When::GiveUpDuring) {
            ASSERT_TRUE(waitUntil([&] { return looks >= 1; }, 30000));
            if (row.when == When::During) {
                row.reach(d);
            } else {
                stop = true;
                d.wakeStatusWaits();
            }
        }
        ASSERT_TRUE(waitUntil([&] { return result >= 0; }, 30000)) << "the wait never returned";
        waiter.join();
        const bool reached = row.when == When::Before || row.when == When::During;
        EXPECT_EQ(result, reached ? 1 : 0);
        EXPECT_EQ(last, reached ? ConnectSucceed : AuthFail);
        // A wait that times out looks once at the start and once at its end.
        if (row.when == When::Never) EXPECT_EQ(looks, 2);
    }
}

TEST(DeviceStatusWait, ThePlainFormsReadTheDevicesOwnStatuses) {
    StubDevice d(1, 2);
    d.setConnectStatus(ConnectSucceed);
    EXPECT_TRUE(d.waitConnectStatus(ConnectSucceed, 0));
    EXPECT_FALSE(d.waitConnectStatus(AuthFail, 20));
    d.setStreamStatus(0, AuthFail);
    EXPECT_TRUE(d.waitStreamStatus(0, AuthFail, 0));
    // A slot that does not exist reads as invalid.
    EXPECT_TRUE(d.waitStreamStatus(9, StreamInvalid, 0));
    // Set before or while the wait runs: either way it returns at once.
    std::thread setter([&] { d.setStreamStatus(0, ConnectSucceed); });
    EXPECT_TRUE(d.waitStreamStatus(0, ConnectSucceed, 600000));
    setter.join();
}

}  // namespace
