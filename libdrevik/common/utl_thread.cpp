#include "utl_thread.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "utl_log.h"

int utl_mutex_init(pthread_mutex_t* m) { return m ? pthread_mutex_init(m, nullptr) : -1; }
int utl_mutex_destroy(pthread_mutex_t* m) { return m ? pthread_mutex_destroy(m) : -1; }
int utl_mutex_lock(pthread_mutex_t* m) { return m ? pthread_mutex_lock(m) : -1; }
int utl_mutex_trylock(pthread_mutex_t* m) { return m ? pthread_mutex_trylock(m) : -1; }
int utl_mutex_unlock(pthread_mutex_t* m) { return m ? pthread_mutex_unlock(m) : -1; }

int utl_cond_init(pthread_cond_t* c) {
    if (!c) return -1;
    pthread_condattr_t attr;
    int rc = pthread_condattr_init(&attr);
    if (rc != 0) return rc;
    rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (rc == 0) rc = pthread_cond_init(c, &attr);
    pthread_condattr_destroy(&attr);
    return rc;
}

int utl_cond_destroy(pthread_cond_t* c) { return c ? pthread_cond_destroy(c) : -1; }
int utl_cond_signal(pthread_cond_t* c) { return c ? pthread_cond_signal(c) : -1; }
int utl_cond_broadcast(pthread_cond_t* c) { return c ? pthread_cond_broadcast(c) : -1; }
int utl_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) { return c && m ? pthread_cond_wait(c, m) : -1; }

int utl_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, uint32_t milliseconds) {
    if (!c || !m) return -1;
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Now at millisecond precision, then the wait added with carry into seconds.
    long long ms = static_cast<long long>(now.tv_nsec / 1000000) + milliseconds;
    struct timespec deadline {};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(ms / 1000);
    deadline.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    return pthread_cond_timedwait(c, m, &deadline);
}

int utl_rwlock_init(pthread_rwlock_t* l) { return l ? pthread_rwlock_init(l, nullptr) : -1; }
int utl_rwlock_destroy(pthread_rwlock_t* l) { return l ? pthread_rwlock_destroy(l) : -1; }
int utl_rwlock_tryrdlock(pthread_rwlock_t* l) { return l ? pthread_rwlock_tryrdlock(l) : -1; }
int utl_rwlock_trywrlock(pthread_rwlock_t* l) { return l ? pthread_rwlock_trywrlock(l) : -1; }

void utl_rwlock_rdlock(pthread_rwlock_t* l) {
    if (l) pthread_rwlock_rdlock(l);
}

void utl_rwlock_wrlock(pthread_rwlock_t* l) {
    if (l) pthread_rwlock_wrlock(l);
}

void utl_rwlock_unlock(pthread_rwlock_t* l) {
    if (l) pthread_rwlock_unlock(l);
}

int utl_thread_create(pthread_t* thread, utl_thread_routine routine, void* arg, int detached) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    int rc = routine ? pthread_create(&handle, &attr, routine, arg) : EINVAL;
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        UTL_LOG(UTL_LOG_ERROR, "Thread", "pthread_create failed with %d", rc);
        return -1;
    }
    if (thread) *thread = handle;
    return 0;
}

int utl_thread_join(pthread_t thread) { return pthread_join(thread, nullptr); }

int utl_thread_detach(pthread_t thread) { return pthread_detach(thread) == 0 ? 0 : -1; }

uint64_t utl_get_thread_id(void) { return static_cast<uint64_t>(syscall(SYS_gettid)); }
