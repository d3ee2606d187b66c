#include "utl_thread.h"

#include <cerrno>
#include <ctime>

#include "common/utl_log.h"

namespace tolvan {

namespace {
const char* const TAG = "TAG";

timespec deadlineAfter(int timeout_ms) {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (timeout_ms < 0) timeout_ms = 0;
    ts.tv_sec += timeout_ms / 1000;
    ts.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}
}  // namespace

int utl_thread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    int rc = pthread_create(thread, attr, routine, arg);
    if (rc != 0) TLOGE(TAG, "pthread_create failed with %d", rc);
    return rc;
}

int utl_thread_create_detached(void* (*routine)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = utl_thread_create(&thread, &attr, routine, arg);
    pthread_attr_destroy(&attr);
    return rc;
}

int utl_thread_cond_init(pthread_cond_t* cond) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
    return rc;
}

int utl_thread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, int timeout_ms) {
    if (!cond || !mutex) return -1;
    timespec ts = deadlineAfter(timeout_ms);
    int rc = pthread_cond_timedwait(cond, mutex, &ts);
    return rc == 0 ? 0 : ETIMEDOUT;
}

int64_t utl_tick_ms() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void utl_sleep_ms(int ms) {
    if (ms <= 0) return;
    timespec ts {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

utl_sem::utl_sem(int initial, int maximum) : count_(initial), max_(maximum) {
    pthread_mutex_init(&mutex_, nullptr);
    utl_thread_cond_init(&cond_);
}

utl_sem::~utl_sem() {
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

bool utl_sem::post() {
    pthread_mutex_lock(&mutex_);
    bool ok = count_ < max_;
    if (ok) {
        ++count_;
        pthread_cond_signal(&cond_);
    }
    pthread_mutex_unlock(&mutex_);
    return ok;
}

bool utl_sem::wait(int timeout_ms) {
    timespec ts = deadlineAfter(timeout_ms);
    pthread_mutex_lock(&mutex_);
    while (count_ == 0) {
        if (pthread_cond_timedwait(&cond_, &mutex_, &ts) == ETIMEDOUT) break;
    }
    bool ok = count_ > 0;
    if (ok) --count_;
    pthread_mutex_unlock(&mutex_);
    return ok;
}

int utl_sem::count() {
    pthread_mutex_lock(&mutex_);
    int c = count_;
    pthread_mutex_unlock(&mutex_);
    return c;
}

}  // namespace tolvan
