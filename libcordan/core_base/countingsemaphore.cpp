#include "core_base/countingsemaphore.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// About the time a frame of a busy stream takes to come; much less than a
// sleep and a wake-up cost.
constexpr auto kSpin = std::chrono::microseconds(20);

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

CountingSemaphore::CountingSemaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}

bool CountingSemaphore::tryTake() {
    int c = count_.load(std::memory_order_relaxed);
    while (c > 0)
        if (count_.compare_exchange_weak(c, c - 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    return false;
}

CountingSemaphore::WaitResult CountingSemaphore::acquire(int timeoutMs) {
    if (closed_.load(std::memory_order_acquire)) return Closed;
    if (tryTake()) return Acquired;
    if (timeoutMs == 0) return TimedOut;

    const auto start = Clock::now();
    for (int i = 1;; ++i) {
        cpuRelax();
        if (count_.load(std::memory_order_relaxed) > 0 || closed_.load(std::memory_order_relaxed)) {
            if (closed_.load(std::memory_order_acquire)) return Closed;
            if (tryTake()) return Acquired;
        }
        if (i % 64 == 0 && Clock::now() - start >= kSpin) break;
    }

    std::unique_lock<std::mutex> lock(mutex_);
    // Announced before the count is looked at again: a release either sees a
    // sleeper (and wakes it under the mutex) or its count is seen here.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    auto ready = [this] {
        return closed_.load(std::memory_order_seq_cst) || count_.load(std::memory_order_seq_cst) > 0;
    };
    WaitResult result = TimedOut;
    for (;;) {
        if (closed_.load(std::memory_order_seq_cst)) {
            result = Closed;
            break;
        }
        if (tryTake()) {
            result = Acquired;
            break;
        }
        if (timeoutMs < 0) {
            available_.wait(lock, ready);
        } else if (!available_.wait_until(lock, start + std::chrono::milliseconds(timeoutMs), ready)) {
            break;
        }
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    return result;
}

bool CountingSemaphore::release() {
    if (closed_.load(std::memory_order_acquire)) return false;
    int c = count_.load(std::memory_order_relaxed);
    do {
        if (c >= maximum_) return false;
    } while (!count_.compare_exchange_weak(c, c + 1, std::memory_order_seq_cst, std::memory_order_relaxed));
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
        // Under the mutex, so the sleeper is either before its check or in its wait.
        { std::lock_guard<std::mutex> lock(mutex_); }
        available_.notify_one();
    }
    return true;
}

void CountingSemaphore::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_.store(true, std::memory_order_seq_cst);
    }
    available_.notify_all();
}

int CountingSemaphore::count() const { return count_.load(std::memory_order_acquire); }
