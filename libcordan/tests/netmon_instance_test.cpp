// NetworkMonitorHandler::Instance() reached by many threads at once: every
// one gets the same object, made once. The threads meet only at the
// function-local static and a std::latch-like countdown.
// ctest-labels: tsan
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core_netmon/networkmonitorhandler.h"

TEST(NetworkMonitorHandlerInstance, SixteenThreadsAtOnceGetTheOneObject) {
    constexpr int kThreads = 16;
    std::mutex mutex;
    std::condition_variable go;
    int waiting = 0;
    std::vector<NetworkMonitorHandler*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            {
                // All of them are released together, so their first calls overlap.
                std::unique_lock<std::mutex> lock(mutex);
                ++waiting;
                go.notify_all();
                go.wait(lock, [&] { return waiting == kThreads; });
            }
            seen[i] = NetworkMonitorHandler::Instance();
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[i], seen[0]) << i;
    EXPECT_EQ(NetworkMonitorHandler::Instance(), seen[0]);
}
