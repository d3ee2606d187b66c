// The auto-reset event: kept early signals, the reset a wait makes, time-outs
// and wake-ups across threads.
#include "ostrel/autoevent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ae = ostrel::autoevent;
using Clock = std::chrono::steady_clock;

namespace {

struct EventGuard {
    ae::Handle event = ae::create();
    ~EventGuard() { ae::close(event); }
};

TEST(AutoEvent, StartsUnsignalledAndTimesOutOnTheMonotonicClock) {
    EventGuard e;
    ASSERT_NE(e.event, nullptr);
    EXPECT_FALSE(ae::wait(e.event, 0));
    const auto start = Clock::now();
    EXPECT_FALSE(ae::wait(e.event, 60));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
}

TEST(AutoEvent, AnEarlySignalIsKeptAndTakenByOneWait) {
    struct Case {
        const char* name;
        int signals;
    } const cases[] = {{"one signal", 1}, {"three signals count as one", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventGuard e;
        for (int i = 0; i < c.signals; ++i) EXPECT_TRUE(ae::signal(e.event));
        EXPECT_TRUE(ae::wait(e.event, 0));
        EXPECT_FALSE(ae::wait(e.event, 0)) << "the wait reset the event";
        EXPECT_TRUE(ae::signal(e.event));
        EXPECT_TRUE(ae::wait(e.event, 1000)) << "signalled again";
    }
}

TEST(AutoEvent, ASignalWakesAWaiterOnAnotherThread) {
    for (int timeout : {-1, 30000}) {
        SCOPED_TRACE(timeout);
        EventGuard e;
        std::atomic<bool> waiting{false};
        bool woke = false;
        std::thread waiter([&] {
            waiting.store(true);
            woke = ae::wait(e.event, timeout);
        });
        while (!waiting.load()) std::this_thread::yield();
        EXPECT_TRUE(ae::signal(e.event));
        waiter.join();
        EXPECT_TRUE(woke);
        EXPECT_FALSE(ae::wait(e.event, 0));
    }
}

// Two threads hand a turn back and forth; every signal is seen exactly once.
TEST(AutoEvent, PingPongLosesNoSignal) {
    EventGuard ping, pong;
    constexpr int kRounds = 2000;
    int seen = 0;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!ae::wait(ping.event, 10000)) return;
            ++seen;
            ae::signal(pong.event);
        }
    });
    int answered = 0;
    for (int i = 0; i < kRounds; ++i) {
        ae::signal(ping.event);
        if (!ae::wait(pong.event, 10000)) break;
        ++answered;
    }
    other.join();
    EXPECT_EQ(answered, kRounds);
    EXPECT_EQ(seen, kRounds);
}

TEST(AutoEvent, NullHandlesAreRefused) {
    EXPECT_FALSE(ae::signal(nullptr));
    EXPECT_FALSE(ae::wait(nullptr, 0));
    EXPECT_FALSE(ae::wait(nullptr, -1));
    ae::close(nullptr);
}

}  // namespace
