#include "core_base/countingsemaphore.h"

#include <chrono>

CountingSemaphore::CountingSemaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}

CountingSemaphore::WaitResult CountingSemaphore::acquire(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return closed_ || count_ > 0; };
    if (timeoutMs < 0) {
        available_.wait(lock, ready);
    } else if (!available_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return TimedOut;
    }
    if (closed_) return Closed;
    --count_;
    return Acquired;
}

bool CountingSemaphore::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || count_ >= maximum_) return false;
        ++count_;
    }
    available_.notify_one();
    return true;
}

void CountingSemaphore::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    available_.notify_all();
}

int CountingSemaphore::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}
