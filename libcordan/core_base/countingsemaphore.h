#pragma once
// Counting semaphore with a maximum count and timed waits, on std primitives
// (which ThreadSanitizer can follow).
//
// It sits on the frame path (one release per frame, one acquire per read),
// so the count is an atomic that a release and an acquire change without a
// lock or a system call; the mutex and the condition variable are only for
// a waiter that has to sleep. Before sleeping, a waiter spins briefly: the
// next frame of a busy stream comes sooner than a wake-up would.
#include <atomic>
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
    bool tryTake();

    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::atomic<int> count_;
    const int maximum_;
    std::atomic<bool> closed_{false};
    std::atomic<int> sleepers_{0};  // a release takes the mutex only when someone sleeps
};
