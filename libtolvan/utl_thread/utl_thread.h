#pragma once
// Thread helpers over POSIX threads: creation with a logged failure, timed
// waits on the monotonic clock, a counting semaphore with a maximum, ticks.
#include <pthread.h>

#include <cstdint>

namespace tolvan {

// Starts `routine(arg)`; joinable unless `attr` says otherwise. 0 or the error number.
int utl_thread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg);
// Starts a detached thread; 0 or the error number.
int utl_thread_create_detached(void* (*routine)(void*), void* arg);

// Initialises a condition whose timed waits run on the monotonic clock.
int utl_thread_cond_init(pthread_cond_t* cond);
// Waits on `cond` (its `mutex` held by the caller) for at most `timeout_ms`.
// -1 when either is missing, 0 when signalled, ETIMEDOUT otherwise.
int utl_thread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, int timeout_ms);

// Milliseconds of the monotonic clock.
int64_t utl_tick_ms();
void utl_sleep_ms(int ms);

// Counting semaphore with a maximum count.
class utl_sem {
public:
    utl_sem(int initial, int maximum);
    ~utl_sem();
    utl_sem(const utl_sem&) = delete;
    utl_sem& operator=(const utl_sem&) = delete;

    // Counts up; false when the count is already at its maximum.
    bool post();
    // Counts down, waiting at most `timeout_ms`; false on time-out.
    bool wait(int timeout_ms);
    int count();

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    int count_;
    int max_;
};

}  // namespace tolvan
