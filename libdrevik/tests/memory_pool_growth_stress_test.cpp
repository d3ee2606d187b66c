// One thread on a pool that grows by blocks, the checker after every step.
#include <gtest/gtest.h>

#include "pool_stress_steps.h"

using namespace drevik_test;

TEST(MemoryPoolStress, OneThreadOnAGrowingPool) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        MemoryPool* pool = MemoryPoolInit(5 * 65536, 65536);
        ASSERT_NE(pool, nullptr);
        Registry registry;
        EXPECT_EQ(runSteps(pool, registry, seed, 20000), "") << "seed " << seed;
        EXPECT_EQ(MemoryPoolGetUsed(pool), 0u);
        EXPECT_GT(countChunks(pool).blocks, 1u);  // the run made the pool grow
        MemoryPoolDestroy(pool);
    }
}

