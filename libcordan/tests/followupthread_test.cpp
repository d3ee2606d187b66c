// The follow-up thread of a runtime's LAN devices: order, the one waiting
// task per key, and a stop that waits for the running task and drops the
// rest.
// ctest-labels: tsan
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/wait.h"
#include "core_lan/followupthread.h"

namespace {

using ostrel::testsupport::waitUntil;

// A gate a task waits at until the test opens it.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// What the tasks did, in order.
class Journal {
public:
    void add(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(what);
    }
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace

TEST(FollowupThread, RunsInOrderWithOneWaitingTaskPerKey) {
    FollowupThread thread;
    Gate gate;
    Journal journal;
    int a = 0, b = 0;
    std::atomic<bool> started{false};
    ASSERT_TRUE(thread.post(&a, [&] {
        started = true;
        gate.pass();
        journal.add("a1");
    }));
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    EXPECT_TRUE(thread.post(&b, [&] { journal.add("b1"); }));
    EXPECT_FALSE(thread.post(&b, [&] { journal.add("b2"); })) << "b1 still waits";
    EXPECT_TRUE(thread.post(&a, [&] { journal.add("a2"); })) << "a1 runs, none of a waits";
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return journal.entries().size() == 3; }));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_TRUE(thread.post(&b, [&] { journal.add("b3"); })) << "b ran: a new one is taken";
    ASSERT_TRUE(waitUntil([&] { return journal.entries().size() == 4; }));
    EXPECT_EQ(journal.entries().back(), "b3");
}

TEST(FollowupThread, StopWaitsForTheRunningTaskAndDropsTheRest) {
    Journal journal;
    Gate gate;
    std::atomic<bool> started{false};
    // The waiting task's holdings go when it is dropped, not later.
    std::shared_ptr<int> held = std::make_shared<int>(1);
    std::weak_ptr<int> heldWatch = held;
    {
        FollowupThread thread;
        int a = 0, b = 0;
        ASSERT_TRUE(thread.post(&a, [&] {
            started = true;
            gate.pass();
            journal.add("running");
        }));
        ASSERT_TRUE(waitUntil([&] { return started.load(); }));
        ASSERT_TRUE(thread.post(&b, [&journal, held] { journal.add("dropped"); }));
        held.reset();
        std::thread stopper([&] { thread.stop(); });
        // Posts are refused once the stop began (each probe has a key of
        // its own, so only the stop can refuse it); then the running task
        // ends.
        uintptr_t probe = 1;
        ASSERT_TRUE(waitUntil([&] { return !thread.post(reinterpret_cast<const void*>(probe++), [] {}); }));
        EXPECT_TRUE(journal.entries().empty()) << "the stop waits for the running task";
        gate.open();
        stopper.join();
        EXPECT_EQ(journal.entries(), (std::vector<std::string>{"running"}));
        EXPECT_TRUE(heldWatch.expired()) << "the dropped task is gone";
        EXPECT_FALSE(thread.post(&a, [&] { journal.add("late"); }));
        thread.stop();  // a second stop is harmless
    }
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"running"}));
}
