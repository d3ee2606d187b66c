#pragma once
// Thin wrappers over POSIX threads. Each returns the threads library's result
// (0 for success) and -1 for a null object, unless noted.
#include <pthread.h>

#include <cstdint>

int utl_mutex_init(pthread_mutex_t* m);
int utl_mutex_destroy(pthread_mutex_t* m);
int utl_mutex_lock(pthread_mutex_t* m);
int utl_mutex_trylock(pthread_mutex_t* m);
int utl_mutex_unlock(pthread_mutex_t* m);

// Conditions run on the monotonic clock, so timed waits do not jump with the
// wall clock; utl_cond_timedwait needs a condition made by utl_cond_init.
int utl_cond_init(pthread_cond_t* c);
int utl_cond_destroy(pthread_cond_t* c);
int utl_cond_signal(pthread_cond_t* c);
int utl_cond_broadcast(pthread_cond_t* c);
int utl_cond_wait(pthread_cond_t* c, pthread_mutex_t* m);
// Waits until signalled or `milliseconds` have passed (ETIMEDOUT then). The
// deadline is now at millisecond precision plus the milliseconds.
int utl_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, uint32_t milliseconds);

int utl_rwlock_init(pthread_rwlock_t* l);
int utl_rwlock_destroy(pthread_rwlock_t* l);
int utl_rwlock_tryrdlock(pthread_rwlock_t* l);
int utl_rwlock_trywrlock(pthread_rwlock_t* l);
void utl_rwlock_rdlock(pthread_rwlock_t* l);
void utl_rwlock_wrlock(pthread_rwlock_t* l);
void utl_rwlock_unlock(pthread_rwlock_t* l);

typedef void* (*utl_thread_routine)(void* arg);

// Starts a thread, detached when `detached` is non-zero. On failure logs
// "pthread_create failed with %d" (tag "Thread", level 1) and returns -1;
// on success stores the handle (when `thread` is not null) and returns 0.
int utl_thread_create(pthread_t* thread, utl_thread_routine routine, void* arg, int detached);
int utl_thread_join(pthread_t thread);
// 0, or -1 when detaching fails.
int utl_thread_detach(pthread_t thread);
// The kernel's id of the calling thread.
uint64_t utl_get_thread_id(void);
