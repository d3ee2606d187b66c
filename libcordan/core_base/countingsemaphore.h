#pragma once
// Counting semaphore with a maximum count and timed waits, on std primitives
// (which ThreadSanitizer can follow).
#include <condition_variable>
#include <mutex>

#include "core_base/cordan_global.h"

class CORDAN_EXPORT CountingSemaphore {
public:
    enum WaitResult { Acquired = 0, TimedOut = 1, Closed = 2 };

    CountingSemaphore(int initial, int maximum);

    // Waits at most timeoutMs milliseconds (negative: no limit; 0: only tries).
    WaitResult acquire(int timeoutMs);
    // Adds one; false (and no change) when the count is at its maximum or the
    // semaphore is closed.
    bool release();
    // Wakes every waiter with Closed; later waits fail at once.
    void close();
    int count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable available_;
    int count_;
    const int maximum_;
    bool closed_ = false;
    int waiters_ = 0;  // a release wakes only when someone waits
};
