#pragma once
// LoopWake: where a run loop waits while it has nothing to do (paused), in
// place of sleeping a turn and looking again. Whoever changes a flag the
// loop waits on (resume, stop, a new pause request) calls notify() after
// the change; the loop then goes round once and looks at its flags.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class LoopWake {
public:
    void notify() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++generation_;
        }
        changed_.notify_all();
    }

    // Returns once `leave()` holds or notify() was called since the wait
    // began. leave() reads atomics; it runs under this object's lock.
    template <class Leave>
    void wait(Leave leave) {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint64_t seen = generation_;
        changed_.wait(lock, [&] { return leave() || generation_ != seen; });
    }

    // The same, but at most `limit` long.
    template <class Leave>
    void waitFor(Leave leave, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint64_t seen = generation_;
        changed_.wait_for(lock, limit, [&] { return leave() || generation_ != seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
};
