// Thread, mutex, condition and read-write lock wrappers.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "log_capture.h"
#include "utl_log.h"
#include "utl_thread.h"
#include "utl_time.h"

using drevik_test::LogCapture;

namespace {

struct Shared {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool flag = false;
    uint64_t tid = 0;
};

void* raiseFlag(void* arg) {
    Shared* s = static_cast<Shared*>(arg);
    utl_mutex_lock(&s->mutex);
    s->flag = true;
    s->tid = utl_get_thread_id();
    utl_cond_signal(&s->cond);
    utl_mutex_unlock(&s->mutex);
    return nullptr;
}

void* tryLockElsewhere(void* arg) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(utl_mutex_trylock(static_cast<pthread_mutex_t*>(arg))));
}

}  // namespace

TEST(UtlThread, NullObjectsGiveMinusOne) {
    EXPECT_EQ(utl_mutex_init(nullptr), -1);
    EXPECT_EQ(utl_mutex_lock(nullptr), -1);
    EXPECT_EQ(utl_mutex_trylock(nullptr), -1);
    EXPECT_EQ(utl_mutex_unlock(nullptr), -1);
    EXPECT_EQ(utl_mutex_destroy(nullptr), -1);
    EXPECT_EQ(utl_cond_init(nullptr), -1);
    EXPECT_EQ(utl_cond_signal(nullptr), -1);
    EXPECT_EQ(utl_cond_broadcast(nullptr), -1);
    EXPECT_EQ(utl_cond_wait(nullptr, nullptr), -1);
    EXPECT_EQ(utl_cond_timedwait(nullptr, nullptr, 1), -1);
    EXPECT_EQ(utl_cond_destroy(nullptr), -1);
    EXPECT_EQ(utl_rwlock_init(nullptr), -1);
    EXPECT_EQ(utl_rwlock_tryrdlock(nullptr), -1);
    EXPECT_EQ(utl_rwlock_trywrlock(nullptr), -1);
    EXPECT_EQ(utl_rwlock_destroy(nullptr), -1);
    utl_rwlock_rdlock(nullptr);
    utl_rwlock_wrlock(nullptr);
    utl_rwlock_unlock(nullptr);
}

TEST(UtlThread, JoinableThreadRunsAndIsJoined) {
    Shared s;
    ASSERT_EQ(utl_mutex_init(&s.mutex), 0);
    ASSERT_EQ(utl_cond_init(&s.cond), 0);
    pthread_t t;
    ASSERT_EQ(utl_thread_create(&t, raiseFlag, &s, 0), 0);
    EXPECT_EQ(utl_thread_join(t), 0);
    EXPECT_TRUE(s.flag);
    EXPECT_NE(s.tid, utl_get_thread_id());
    EXPECT_EQ(utl_get_thread_id(), static_cast<uint64_t>(syscall(SYS_gettid)));
    utl_cond_destroy(&s.cond);
    utl_mutex_destroy(&s.mutex);
}

TEST(UtlThread, DetachedThreadSignalsThroughTheCondition) {
    Shared s;
    utl_mutex_init(&s.mutex);
    utl_cond_init(&s.cond);
    utl_mutex_lock(&s.mutex);
    ASSERT_EQ(utl_thread_create(nullptr, raiseFlag, &s, 1), 0);
    while (!s.flag) ASSERT_NE(utl_cond_timedwait(&s.cond, &s.mutex, 10000), ETIMEDOUT);
    utl_mutex_unlock(&s.mutex);
    // The thread may still be leaving the mutex it released; take it once more.
    utl_mutex_lock(&s.mutex);
    utl_mutex_unlock(&s.mutex);
    utl_cond_destroy(&s.cond);
    utl_mutex_destroy(&s.mutex);
}

TEST(UtlThread, TimedWaitTimesOutOnTheMonotonicClock) {
    pthread_mutex_t m;
    pthread_cond_t c;
    utl_mutex_init(&m);
    utl_cond_init(&c);
    utl_mutex_lock(&m);
    const uint64_t start = utl_get_time_ms();
    EXPECT_EQ(utl_cond_timedwait(&c, &m, 50), ETIMEDOUT);
    // The deadline drops the current sub-millisecond part, so allow one ms.
    EXPECT_GE(utl_get_time_ms() - start, 48u);
    EXPECT_EQ(utl_cond_timedwait(&c, &m, 0), ETIMEDOUT);
    utl_mutex_unlock(&m);
    utl_cond_destroy(&c);
    utl_mutex_destroy(&m);
}

TEST(UtlThread, TrylockSeesAHeldMutex) {
    pthread_mutex_t m;
    utl_mutex_init(&m);
    utl_mutex_lock(&m);
    pthread_t t;
    ASSERT_EQ(utl_thread_create(&t, tryLockElsewhere, &m, 0), 0);
    void* result = nullptr;
    pthread_join(t, &result);
    EXPECT_EQ(static_cast<int>(reinterpret_cast<intptr_t>(result)), EBUSY);
    utl_mutex_unlock(&m);
    EXPECT_EQ(utl_mutex_trylock(&m), 0);
    utl_mutex_unlock(&m);
    utl_mutex_destroy(&m);
}

TEST(UtlThread, ThreadsLibraryReadWriteLock) {
    pthread_rwlock_t l;
    ASSERT_EQ(utl_rwlock_init(&l), 0);
    utl_rwlock_rdlock(&l);
    EXPECT_EQ(utl_rwlock_tryrdlock(&l), 0);
    EXPECT_EQ(utl_rwlock_trywrlock(&l), EBUSY);
    utl_rwlock_unlock(&l);
    utl_rwlock_unlock(&l);
    utl_rwlock_wrlock(&l);
    EXPECT_EQ(utl_rwlock_tryrdlock(&l), EBUSY);
    utl_rwlock_unlock(&l);
    EXPECT_EQ(utl_rwlock_destroy(&l), 0);
}

TEST(UtlThread, FailedCreationIsLogged) {
    utl_log_set_callback(LogCapture::utilitySink);
    LogCapture::take();
    pthread_t t;
    EXPECT_EQ(utl_thread_create(&t, nullptr, nullptr, 0), -1);
    auto lines = LogCapture::take();
    utl_log_set_callback(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1u);
    EXPECT_NE(lines[0].text.find("[Thread]"), std::string::npos);
    EXPECT_NE(lines[0].text.find("pthread_create failed with 22"), std::string::npos);
}
