#pragma once
// A lock for critical sections of a few instructions (a pointer pushed on or
// taken off a list) that two threads of the frame path meet on for every
// frame: it never puts a thread to sleep, where a contended mutex costs a
// system call on each side. A waiter that cannot get it soon yields.
#include <atomic>
#include <thread>

class SpinLock {
public:
    void lock() {
        for (int i = 0; locked_.exchange(true, std::memory_order_acquire); ++i) {
            while (locked_.load(std::memory_order_relaxed)) {
                if (++i % 128 == 0) std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};
