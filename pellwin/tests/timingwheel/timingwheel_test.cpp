// The wheel on its thread: functions run once and never early, delays past
// a turn included; a 10 ms x 1,000,000 wheel starts, serves and stops; Stop
// joins and drops what is pending.
#include "timingwheel/timingwheel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

#include "testsupport/wait.h"

namespace pellwin::timingwheel {
namespace {

using namespace std::chrono_literals;
using Clock = TimingWheel::Clock;

TEST(TimingWheel, TickArithmeticRoundsDueUpAndPassedDown) {
    struct Row {
        Clock::duration since;
        int64_t due, passed;
    };
    const Row rows[] = {
        {0ms, 0, 0}, {1ms, 1, 0}, {10ms, 1, 1}, {11ms, 2, 1}, {25ms, 3, 2}, {30ms, 3, 3},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(TimingWheel::DueTick(r.since, 10ms), r.due);
        EXPECT_EQ(TimingWheel::PassedTicks(r.since, 10ms), r.passed);
    }
}

struct Fired {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> count;
    std::vector<Clock::duration> late;
    int total = 0;
};

TEST(TimingWheel, ThousandsRunOnceAndNeverEarly) {
    // A short turn (80 ms), so most delays wait for later turns.
    TimingWheel wheel(10ms, 8);
    wheel.Start();
    constexpr int kTimers = 3000;
    Fired f;
    f.count.assign(kTimers, 0);
    f.late.assign(kTimers, {});
    std::mt19937 rng(3);
    for (int i = 0; i < kTimers; ++i) {
        auto delay = std::chrono::milliseconds(rng() % 400);
        auto due = Clock::now() + delay;
        wheel.AfterFunc(delay, [&f, i, due] {
            std::lock_guard<std::mutex> l(f.mu);
            ++f.count[static_cast<size_t>(i)];
            f.late[static_cast<size_t>(i)] = Clock::now() - due;
            ++f.total;
            f.cv.notify_all();
        });
    }
    std::unique_lock<std::mutex> l(f.mu);
    ASSERT_TRUE(f.cv.wait_for(l, 30s, [&] { return f.total == kTimers; }));
    for (int i = 0; i < kTimers; ++i) {
        EXPECT_EQ(f.count[static_cast<size_t>(i)], 1) << i;
        EXPECT_GE(f.late[static_cast<size_t>(i)].count(), 0) << "timer " << i << " ran early";
    }
    l.unlock();
    EXPECT_EQ(wheel.Pending(), 0u);
}

TEST(TimingWheel, AFunctionMayAddTimersAndLongDelaysStillFire) {
    TimingWheel wheel(5ms, 4);  // a 20 ms turn
    wheel.Start();
    std::mutex mu;
    std::condition_variable cv;
    bool second = false;
    auto start = Clock::now();
    wheel.AfterFunc(10ms, [&] {
        wheel.AfterFunc(60ms, [&] {
            std::lock_guard<std::mutex> l(mu);
            second = true;
            cv.notify_all();
        });
    });
    std::unique_lock<std::mutex> l(mu);
    ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return second; }));
    EXPECT_GE(Clock::now() - start, 70ms);
}

TEST(TimingWheel, TheSharedWheelStartsServesAndStops) {
    TimingWheel wheel(10ms, 1000000);
    wheel.Start();
    EXPECT_EQ(wheel.PagesInUse(), 0u);  // idle: no slot page made
    std::atomic<int> ran{0};
    std::mutex mu;
    std::condition_variable cv;
    wheel.AfterFunc(20ms, [&] {
        ran.fetch_add(1);
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> l(mu);
        ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return ran.load() == 1; }));
    }
    wheel.AfterFunc(1h, [&] { ran.fetch_add(100); });
    EXPECT_EQ(wheel.Pending(), 1u);
    wheel.Stop();  // joins; the hour-long timer is dropped
    EXPECT_EQ(ran.load(), 1);
    wheel.AfterFunc(0ms, [&] { ran.fetch_add(100); });
    EXPECT_EQ(wheel.Pending(), 1u) << "nothing is added after Stop";
}

TEST(TimingWheel, StopFromATimerAndBeforeStart) {
    {
        TimingWheel never(10ms, 16);
        never.AfterFunc(0ms, [] { FAIL() << "a wheel never started runs nothing"; });
    }
    auto wheel = std::make_unique<TimingWheel>(1ms, 16);
    wheel->Start();
    std::mutex mu;
    std::condition_variable cv;
    bool stopped = false;
    wheel->AfterFunc(1ms, [&] {
        wheel->Stop();  // asks only; the destructor below joins
        std::lock_guard<std::mutex> l(mu);
        stopped = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> l(mu);
    ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return stopped; }));
    l.unlock();
    wheel.reset();
}

TEST(TimingWheel, DestroyedFromItsOwnTimerOrWhileOneRunsEndsItsTask) {
    struct Row {
        const char* name;
        bool fromTimer;
    };
    for (const Row& r : {Row{"by one of its timers", true}, Row{"from outside while a timer runs", false}}) {
        SCOPED_TRACE(r.name);
        Executor exec(Executor::Limits{2, 4, std::chrono::seconds(5)});
        auto wheel = std::make_shared<std::unique_ptr<TimingWheel>>(std::make_unique<TimingWheel>(1ms, 16, exec));
        (*wheel)->Start();
        std::mutex mu;
        std::condition_variable cv;
        bool entered = false, release = false;
        std::atomic<bool> later{false};
        (*wheel)->AfterFunc(1ms, [&, wheel, fromTimer = r.fromTimer] {
            {
                std::unique_lock<std::mutex> l(mu);
                entered = true;
                cv.notify_all();
                cv.wait(l, [&] { return release; });
            }
            if (fromTimer) wheel->reset();
        });
        (*wheel)->AfterFunc(1ms, [&] { later.store(true); });  // the same tick
        {
            std::unique_lock<std::mutex> l(mu);
            ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return entered; }));
        }
        if (r.fromTimer) {
            {
                std::lock_guard<std::mutex> l(mu);
                release = true;
                cv.notify_all();
            }
        } else {
            std::thread releaser([&] {
                // Released while the destructor below is about to wait or waits.
                ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return exec.Stats().loops == 1; }));
                std::lock_guard<std::mutex> l(mu);
                release = true;
                cv.notify_all();
            });
            wheel->reset();  // waits for the running timer, then for the task
            // The executor counts the loop as ended a moment after its
            // function returned: the wait below reads that count.
            releaser.join();
        }
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return exec.Stats().loops == 0; }));
        // The rest of the timer's batch goes with the wheel it destroyed.
        if (r.fromTimer) EXPECT_FALSE(later.load()) << "a timer ran after its wheel was gone";
        exec.Stop();
        EXPECT_EQ(exec.Stats().threads, 0u);
    }
}

}  // namespace
}  // namespace pellwin::timingwheel
