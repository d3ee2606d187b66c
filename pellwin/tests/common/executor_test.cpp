// The executor: jobs run at once up to the thread bound, then wait in the
// bounded queue, then are refused; loops are outside the bound; threads are
// reused; Stop runs what is queued and joins every thread.
#include "baselib/common/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "support/gate.h"
#include "testsupport/wait.h"

namespace pellwin {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

using testsupport::Gate;

TEST(Executor, JobsRunUpToTheBoundThenQueueThenAreRefused) {
    Executor exec(Executor::Limits{3, 2, 5s});
    Gate gate;
    std::atomic<int> started{0}, finished{0};
    auto job = [&] {
        started.fetch_add(1);
        gate.Wait();
        finished.fetch_add(1);
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(exec.Post(job).ok());
    ASSERT_TRUE(waitUntil([&] { return started.load() == 3; }));
    // Two more wait; a loop still gets a thread of its own meanwhile.
    ASSERT_TRUE(exec.Post(job).ok());
    ASSERT_TRUE(exec.Post(job).ok());
    std::atomic<bool> looped{false};
    ASSERT_TRUE(exec.PostLoop([&] { looped.store(true); }).ok());
    ASSERT_TRUE(waitUntil([&] { return looped.load(); }));
    auto refused = exec.Post(job);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "executor: queue full (2)");
    auto f = exec.Stats();
    EXPECT_EQ(f.jobs, 3u);
    EXPECT_EQ(f.queued, 2u);
    EXPECT_EQ(started.load(), 3) << "a queued job started beyond the bound";
    gate.Open();
    ASSERT_TRUE(waitUntil([&] { return finished.load() == 5; }));
    exec.Stop();
    EXPECT_EQ(exec.Stats().threads, 0u);
    EXPECT_EQ(exec.Post(job).error().text(), "executor: stopped");
    EXPECT_EQ(exec.PostLoop(job).error().text(), "executor: stopped");
}

TEST(Executor, ShortJobsReuseAFewThreads) {
    Executor exec(Executor::Limits{8, 10000, 5s});
    std::atomic<int> done{0};
    for (int i = 0; i < 10000; ++i) {
        while (!exec.Post([&] { done.fetch_add(1); }).ok()) {
            // A full queue refuses: wait for room, as a producer should.
            ASSERT_TRUE(waitUntil([&] { return exec.Stats().queued < 10000; }));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return done.load() == 10000; }));
    EXPECT_LE(exec.Stats().created, 8u) << "a thread was made beyond the bound";
}

TEST(Executor, IdleThreadsBeyondTheKeptOnesEndAndAreJoined) {
    Executor::Limits limits{4, 4, 20ms};
    limits.keep = 1;
    Executor exec(limits);
    Gate gate;
    std::atomic<int> started{0};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(exec.Post([&] {
        started.fetch_add(1);
        gate.Wait();
    }).ok());
    ASSERT_TRUE(waitUntil([&] { return started.load() == 4; }));
    gate.Open();
    // Three end once idle; the kept one joins them and stays.
    ASSERT_TRUE(waitUntil([&] {
        auto f = exec.Stats();
        return f.threads == 1 && f.idle == 1;
    }));
    // It stays past its idle time.
    EXPECT_FALSE(waitUntil([&] { return exec.Stats().threads == 0; }, 200ms));
}

TEST(Executor, IdleThreadsEndAndNewWorkStartsAgain) {
    Executor exec(Executor::Limits{2, 4, 20ms});
    std::atomic<int> done{0};
    ASSERT_TRUE(exec.Post([&] { done.fetch_add(1); }).ok());
    ASSERT_TRUE(waitUntil([&] { return done.load() == 1 && exec.Stats().threads == 0; }));
    ASSERT_TRUE(exec.Post([&] { done.fetch_add(1); }).ok());
    ASSERT_TRUE(waitUntil([&] { return done.load() == 2; }));
    EXPECT_EQ(exec.Stats().created, 2u);
}

TEST(Executor, StopRunsTheQueueAndFromItsOwnThreadOnlyRefuses) {
    auto exec = std::make_unique<Executor>(Executor::Limits{1, 8, 5s});
    Gate gate;
    std::atomic<int> ran{0};
    std::atomic<bool> ownThread{false};
    std::atomic<bool> stoppedInside{false};
    ASSERT_TRUE(exec->Post([&] {
        gate.Wait();
        ownThread.store(exec->OnOwnThread());
        exec->Stop();  // returns: it cannot wait for itself
        stoppedInside.store(true);
        ran.fetch_add(1);
    }).ok());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(exec->Post([&] { ran.fetch_add(1); }).ok());
    EXPECT_FALSE(exec->OnOwnThread());
    gate.Open();
    ASSERT_TRUE(waitUntil([&] { return stoppedInside.load(); }));
    exec.reset();  // joins after the queued jobs ran
    EXPECT_TRUE(ownThread.load());
    EXPECT_EQ(ran.load(), 5);
}

TEST(Executor, TheSharedOneFollowsTheSettingDefault) {
    auto& shared = SharedExecutor();
    EXPECT_EQ(&shared, &SharedExecutor());
    EXPECT_EQ(shared.Bounds().threads, static_cast<size_t>(AvailableCpus()) * 4);
    EXPECT_EQ(shared.Bounds().queue, 10240u);
}

}  // namespace
}  // namespace pellwin
