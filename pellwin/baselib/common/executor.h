// Executor: threads that are made when work comes and kept for the next
// work, so a burst of short jobs reuses a few threads instead of making one
// each. Jobs are bounded: at most `threads` of them run at once, the next
// `queue` wait, and one more is refused. Loops (a connection's reader, a
// clock) each hold a thread for as long as they run and are never queued:
// they are bounded by whatever bounds the connections.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "baselib/common/result.h"

namespace pellwin {

class Executor {
public:
    using Job = std::function<void()>;

    struct Limits {
        size_t threads = 1;  // jobs running at once, at least 1
        size_t queue = 0;    // jobs waiting beyond those
        std::chrono::milliseconds idle{5000};  // an idle thread ends after this
        size_t keep = 0;  // idle threads that stay; they join those that end
    };

    explicit Executor(const Limits& limits);
    // Stop. The owner destroys it, never one of its own jobs.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // "executor: queue full (%d)" when `threads` jobs run and `queue` wait;
    // "executor: stopped" once stopping.
    Status Post(Job job);
    // "executor: stopped" once stopping; otherwise it runs at once.
    Status PostLoop(Job loop);

    // Refuses new work, lets the queued jobs run, waits for every job and
    // loop to end and joins every thread. Called from one of its own
    // threads it only refuses new work.
    void Stop();

    // True on one of this executor's threads.
    bool OnOwnThread() const;

    struct Figures {
        size_t threads = 0;  // alive
        size_t idle = 0;
        size_t jobs = 0;     // jobs running
        size_t loops = 0;    // loops running
        size_t queued = 0;
        uint64_t created = 0;  // threads made since construction
    };
    Figures Stats() const;
    const Limits& Bounds() const { return limits_; }

private:
    enum class Kind { Job, Loop };
    struct Work {
        Kind kind = Kind::Job;
        Job fn;
    };

    void work();
    bool runnableLocked() const;
    size_t runnableCountLocked() const;
    // Starts a thread when the idle ones do not cover the runnable work.
    void wakeOrStartLocked();
    std::vector<std::thread> takeExitedLocked();

    const Limits limits_;
    mutable std::mutex mu_;
    std::condition_variable ready_;
    std::condition_variable ended_;
    std::deque<Work> loops_;  // loops not yet picked up
    std::deque<Work> jobs_;   // jobs not yet picked up
    size_t idle_ = 0;
    size_t starting_ = 0;  // made, not yet looking for work
    size_t runningJobs_ = 0;
    size_t runningLoops_ = 0;
    uint64_t created_ = 0;
    bool stopping_ = false;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread> exited_;  // ended on their own, joined by the next caller
};

// Logical processors available to this process.
int AvailableCpus();

// The process's executor: jobs at once from the setting agent_task_threads
// (0: 4 x the available processors), waiting jobs from agent_task_queue.
// Made on first use; it lives as long as the process, so a task still
// running at exit never finds it gone.
Executor& SharedExecutor();

}  // namespace pellwin
