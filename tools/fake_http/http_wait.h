#pragma once
// Waiting on a fake service's records: the owner bumps `generation` under
// `mutex` and notifies `changed` whenever it records something.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace fake_http {

inline bool waitForChange(std::mutex& mutex, std::condition_variable& changed, const uint64_t& generation,
                          const std::function<bool()>& pred, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        const uint64_t seen = generation;
        lock.unlock();
        if (pred()) return true;
        lock.lock();
        if (!changed.wait_until(lock, deadline, [&] { return generation != seen; })) {
            lock.unlock();
            return pred();
        }
    }
}

}  // namespace fake_http
