// TaskGroup: the tasks an owner runs for connections, packets and callbacks,
// on the shared executor's threads, counted so the owner can wait for them
// before the state they use goes. The threads belong to the executor: a task
// that drops the owner's last reference waits for the group's other tasks
// and ends normally, with no thread left to join or let go.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "baselib/common/executor.h"
#include "baselib/common/result.h"

namespace pellwin::qerpc {

class TaskGroup {
public:
    explicit TaskGroup(Executor& exec = SharedExecutor()) : exec_(exec), st_(std::make_shared<State>()) {}
    ~TaskGroup() { JoinAll(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // A short task (one packet, one callback): bounded by the executor. A
    // refusal is logged and returned; the task is then dropped.
    Status Spawn(std::function<void()> fn);
    // A task that lasts as long as its connection or clock: never queued.
    Status SpawnLoop(std::function<void()> fn);
    // Waits for every task, those started meanwhile too; from one of the
    // group's own tasks, for every other one.
    void JoinAll();
    size_t Running() const;

private:
    // Shared with the tasks: the count outlives a group destroyed by one.
    struct State {
        mutable std::mutex mu;
        std::condition_variable idle;
        size_t running = 0;
    };
    Status start(std::function<void()> fn, bool loop);

    Executor& exec_;
    std::shared_ptr<State> st_;
};

}  // namespace pellwin::qerpc
