#pragma once
// A lock for critical sections of a few instructions (a pointer pushed on or
// taken off a list) that two threads of the frame path meet on for every
// frame: a waiter first spins a bounded number of rounds, since the holder
// is about to let go and a sleep and a wake-up cost a system call on each
// side; past those it sleeps on the mutex like any other waiter, so a holder
// that was preempted costs the waiter no more than the spin.
#include <mutex>

class SpinLock {
public:
    void lock() {
        for (int i = 0; i < kSpins; ++i) {
            if (mutex_.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    static constexpr int kSpins = 100;
    std::mutex mutex_;
};
