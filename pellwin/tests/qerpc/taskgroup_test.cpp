// Tasks of a group on the executor: the group waits for them from outside,
// waits for the others from inside one of them, and a refused short task
// comes back as an error while loops still start.
#include "qerpc/taskgroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "support/gate.h"
#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

using testsupport::Gate;

TEST(TaskGroup, DestroyedFromOutsideWaitsForEveryTask) {
    Executor exec(Executor::Limits{4, 16, 5s});
    Gate gate;
    std::atomic<int> finished{0};
    auto group = std::make_unique<TaskGroup>(exec);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(group->Spawn([&] {
        gate.Wait();
        finished.fetch_add(1);
    }).ok());
    ASSERT_TRUE(group->SpawnLoop([&] {
        gate.Wait();
        finished.fetch_add(1);
    }).ok());
    ASSERT_TRUE(waitUntil([&] { return exec.Stats().jobs == 3 && exec.Stats().loops == 1; }));
    auto destroyed = std::async(std::launch::async, [&] { group.reset(); });
    EXPECT_EQ(destroyed.wait_for(0ms), std::future_status::timeout);
    gate.Open();
    destroyed.get();
    EXPECT_EQ(finished.load(), 4) << "the group went before its tasks ended";
}

TEST(TaskGroup, DestroyedFromItsOwnTaskWaitsForTheOthersOnly) {
    struct Row {
        const char* name;
        bool loop;
    };
    for (const Row& r : {Row{"a short task", false}, Row{"a loop", true}}) {
        SCOPED_TRACE(r.name);
        Executor exec(Executor::Limits{4, 16, 5s});
        Gate gate;
        std::atomic<int> others{0};
        std::atomic<bool> destroyed{false};
        auto group = std::make_shared<std::unique_ptr<TaskGroup>>(std::make_unique<TaskGroup>(exec));
        ASSERT_TRUE((*group)->Spawn([&] {
            gate.Wait();
            others.fetch_add(1);
        }).ok());
        auto last = [&, group] {
            gate.Wait();
            group->reset();  // the group's own task ends the group
            destroyed.store(others.load() == 1);
        };
        ASSERT_TRUE((r.loop ? (*group)->SpawnLoop(last) : (*group)->Spawn(last)).ok());
        gate.Open();
        ASSERT_TRUE(waitUntil([&] { return destroyed.load(); }, 30s)) << "the group's destruction did not end";
        exec.Stop();  // every thread ends and is joined: none was let go
        EXPECT_EQ(exec.Stats().threads, 0u);
    }
}

TEST(TaskGroup, AShortTaskBeyondTheQueueIsRefusedAndLoopsStillStart) {
    Executor exec(Executor::Limits{1, 1, 5s});
    TaskGroup group(exec);
    Gate gate;
    std::atomic<int> ran{0};
    ASSERT_TRUE(group.Spawn([&] {
        gate.Wait();
        ran.fetch_add(1);
    }).ok());
    ASSERT_TRUE(group.Spawn([&] { ran.fetch_add(1); }).ok());
    auto refused = group.Spawn([&] { ran.fetch_add(100); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "executor: queue full (1)");
    EXPECT_EQ(group.Running(), 2u);
    std::atomic<bool> looped{false};
    ASSERT_TRUE(group.SpawnLoop([&] { looped.store(true); }).ok());
    ASSERT_TRUE(waitUntil([&] { return looped.load(); }));
    gate.Open();
    group.JoinAll();
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(group.Running(), 0u);
}

}  // namespace
}  // namespace pellwin::qerpc
