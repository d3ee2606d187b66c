// The library's own read-write lock: exclusion, no writer preference.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "system/rwlock.h"
#include "testsupport/wait.h"
#include "testsupport/thread_state.h"

namespace {

struct Counts {
    uint32_t readers;
    uint32_t writers;
};

Counts countsOf(rwlock* l) {
    pthread_mutex_lock(&l->mutex);
    Counts c{l->readers, l->writers};
    pthread_mutex_unlock(&l->mutex);
    return c;
}

}  // namespace

TEST(RwLock, UnlocksWithoutHoldersKeepCountsAtZero) {
    rwlock l;
    rwlock_create(&l);
    rwlock_rdunlock(&l);
    rwlock_wrunlock(&l);
    EXPECT_EQ(countsOf(&l).readers, 0u);
    EXPECT_EQ(countsOf(&l).writers, 0u);
    rwlock_wrlock(&l);  // still usable
    EXPECT_EQ(countsOf(&l).writers, 1u);
    rwlock_wrunlock(&l);
    rwlock_destroy(&l);
    rwlock_create(nullptr);
    rwlock_rdlock(nullptr);
    rwlock_rdunlock(nullptr);
    rwlock_wrlock(nullptr);
    rwlock_wrunlock(nullptr);
    rwlock_destroy(nullptr);
}

TEST(RwLock, WaitingWriterDoesNotHoldBackLaterReaders) {
    rwlock l;
    rwlock_create(&l);
    rwlock_rdlock(&l);
    std::atomic<bool> writerIn{false};
    std::atomic<pid_t> writerId{0};
    std::thread writer([&] {
        writerId = ostrel::testsupport::systemThreadId();
        rwlock_wrlock(&l);
        writerIn = true;
        rwlock_wrunlock(&l);
    });
    // The writer waits on the lock before the readers come.
    ostrel::testsupport::waitUntil([&] { return writerId != 0 && ostrel::testsupport::isAsleep(writerId); });
    EXPECT_FALSE(writerIn);

    // Readers keep arriving while the writer waits; each gets in at once.
    for (int round = 0; round < 3; ++round) {
        auto reader = std::async(std::launch::async, [&] { rwlock_rdlock(&l); });
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(countsOf(&l).readers, 2u);
        rwlock_rdunlock(&l);
        // The writer's chance to get in while a reader still holds the lock:
        // nothing more may follow.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(writerIn);
    }
    rwlock_rdunlock(&l);  // readers reach 0: the writer goes in
    writer.join();
    EXPECT_TRUE(writerIn);
    EXPECT_EQ(countsOf(&l).readers, 0u);
    EXPECT_EQ(countsOf(&l).writers, 0u);
    rwlock_destroy(&l);
}

TEST(RwLock, WritersExcludeEveryoneReadersShare) {
    rwlock l;
    rwlock_create(&l);
    // Two fields that writers change together; a reader must never see them differ.
    long a = 0, b = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                rwlock_wrlock(&l);
                ++a;
                ++b;
                rwlock_wrunlock(&l);
            }
        });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                rwlock_rdlock(&l);
                if (a != b) torn = true;
                rwlock_rdunlock(&l);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(a, 4000);
    EXPECT_EQ(b, 4000);
    rwlock_destroy(&l);
}
