#include "core_base/countingsemaphore.h"

#include <chrono>

CountingSemaphore::CountingSemaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}

CountingSemaphore::WaitResult CountingSemaphore::acquire(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return closed_ || count_ > 0; };
    if (!ready()) {
        if (timeoutMs == 0) return TimedOut;
        ++waiters_;
        bool got = true;
        if (timeoutMs < 0) available_.wait(lock, ready);
        else got = available_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        --waiters_;
        if (!got) return TimedOut;
    }
    if (closed_) return Closed;
    --count_;
    return Acquired;
}

bool CountingSemaphore::release() {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || count_ >= maximum_) return false;
        ++count_;
        wake = waiters_ > 0;
    }
    if (wake) available_.notify_one();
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
