// Four threads on the library's form of the pool (one block, one mutex), the
// checker after every step of every thread.
#include <gtest/gtest.h>

#include <thread>

#include "pool_stress_steps.h"

using namespace drevik_test;

TEST(MemoryPoolStress, FourThreadsOnOneBlock) {
    MemoryPool* pool = MemoryPoolInit(256 * 1024, 256 * 1024);
    ASSERT_NE(pool, nullptr);
    Registry registry;
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[t] = runSteps(pool, registry, 100 + t, 6000); });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], "") << "thread " << t;
    EXPECT_EQ(MemoryPoolGetUsed(pool), 0u);
    EXPECT_EQ(countChunks(pool).free, 1u);
    MemoryPoolDestroy(pool);
}
