// TaskGroup: the threads an owner starts for connections, packets and
// callbacks, each joined by the owner: finished ones when the next starts,
// the rest by JoinAll. A task that drops the owner's last reference runs
// JoinAll on itself; its own thread is then left to end detached.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pellwin::qerpc {

class TaskGroup {
public:
    TaskGroup() : st_(std::make_shared<State>()) {}
    ~TaskGroup() { JoinAll(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void Spawn(std::function<void()> fn);
    // Waits for every task; tasks started meanwhile are waited for too.
    void JoinAll();
    size_t Running() const;

private:
    // Shared with the threads, so a detached one never outlives what it touches.
    struct State {
        std::mutex mu;
        uint64_t next = 0;
        std::map<uint64_t, std::thread> running;
        std::vector<uint64_t> finished;
    };
    std::shared_ptr<State> st_;
};

}  // namespace pellwin::qerpc
