// Memory pool: chunk sizes, splitting, merging, growth, clearing and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "pool_checker.h"
#include "system/memory_pool.h"

using drevik_test::checkPool;
using drevik_test::countChunks;

namespace {

struct PoolDeleter {
    void operator()(MemoryPool* p) const { MemoryPoolDestroy(p); }
};
using PoolPtr = std::unique_ptr<MemoryPool, PoolDeleter>;

PoolPtr makePool(uint64_t maximum, uint64_t block) { return PoolPtr(MemoryPoolInit(maximum, block)); }

uint64_t chunkSizeOf(void* user) { return memory_chunk::size(static_cast<unsigned char*>(user) - MEMORY_CHUNK_HEAD); }

}  // namespace

TEST(MemoryPool, NeededChunkIsSizeRoundedDownToFourPlus44) {
    struct Row {
        uint64_t request;
        uint64_t chunk;
    };
    const Row rows[] = {{1, 44}, {3, 44}, {4, 48}, {7, 48}, {8, 52}, {11, 52}, {100, 144}, {1001, 1044}};
    for (const Row& row : rows) {
        PoolPtr pool = makePool(4096, 4096);
        ASSERT_TRUE(pool);
        void* p = MemoryPoolAlloc(pool.get(), row.request);
        ASSERT_NE(p, nullptr) << row.request;
        EXPECT_EQ(chunkSizeOf(p), row.chunk) << row.request;
        EXPECT_EQ(MemoryPoolGetUsed(pool.get()), row.chunk);
        EXPECT_EQ(MemoryPoolGetUsedData(pool.get()), row.chunk - 40);
        // The user area is at least what was asked for and lies on 4 bytes.
        EXPECT_GE(row.chunk - MEMORY_CHUNK_OVERHEAD, row.request);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
        EXPECT_EQ(checkPool(pool.get()), "");
    }
}

TEST(MemoryPool, NeedAboveBlockSizeFailsAtOnceEvenWhenThePoolCouldGrow) {
    PoolPtr pool = makePool(10000, 1000);
    ASSERT_TRUE(pool);
    EXPECT_NE(MemoryPoolAlloc(pool.get(), 959), nullptr);  // 956 + 44 = 1000 fits exactly
    MemoryPoolClear(pool.get());
    for (uint64_t size : {uint64_t{960}, uint64_t{5000}, UINT64_MAX, UINT64_MAX - 40, UINT64_MAX - 43}) {
        EXPECT_EQ(MemoryPoolAlloc(pool.get(), size), nullptr) << size;
    }
    EXPECT_EQ(MemoryPoolGetTotal(pool.get()), 1000u);
    EXPECT_EQ(countChunks(pool.get()).blocks, 1u);

    // "At once": no lock is taken, so a holder of the lock does not delay it.
    std::unique_lock<std::mutex> held(pool->lock);
    auto refused = std::async(std::launch::async, [&] { return MemoryPoolAlloc(pool.get(), 2000); });
    ASSERT_EQ(refused.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(refused.get(), nullptr);
}

TEST(MemoryPool, SplitsOnlyWhenMoreThan40BytesRemain) {
    struct Row {
        uint64_t block;  // one free chunk of this size
        uint64_t handedOut;
        size_t freeChunks;
    };
    // A 1-byte request needs 44: 40 extra bytes go with it, 41 or more are split off.
    const Row rows[] = {{84, 84, 0}, {85, 44, 1}, {88, 44, 1}, {83, 83, 0}};
    for (const Row& row : rows) {
        PoolPtr pool = makePool(row.block, row.block);
        ASSERT_TRUE(pool);
        void* p = MemoryPoolAlloc(pool.get(), 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(chunkSizeOf(p), row.handedOut) << row.block;
        EXPECT_EQ(MemoryPoolGetUsed(pool.get()), row.handedOut);
        EXPECT_EQ(countChunks(pool.get()).free, row.freeChunks) << row.block;
        EXPECT_EQ(checkPool(pool.get()), "");
        EXPECT_EQ(MemoryPoolFree(pool.get(), p), 0);
        EXPECT_EQ(countChunks(pool.get()).free, 1u);
    }
}

TEST(MemoryPool, ReleasingInAnyOrderMergesBackIntoOneFreeChunk) {
    std::array<int, 3> order = {0, 1, 2};
    do {
        PoolPtr pool = makePool(4096, 4096);
        ASSERT_TRUE(pool);
        void* keep = MemoryPoolAlloc(pool.get(), 10);  // so A does not start the block
        const uint64_t usedBefore = MemoryPoolGetUsed(pool.get());
        void* abc[3] = {MemoryPoolAlloc(pool.get(), 100), MemoryPoolAlloc(pool.get(), 200),
                        MemoryPoolAlloc(pool.get(), 300)};
        for (void* p : abc) ASSERT_NE(p, nullptr);
        for (int i : order) {
            EXPECT_EQ(MemoryPoolFree(pool.get(), abc[i]), 0);
            ASSERT_EQ(checkPool(pool.get()), "") << "after releasing " << i;
        }
        auto counts = countChunks(pool.get());
        EXPECT_EQ(counts.free, 1u);
        EXPECT_EQ(counts.used, 1u);
        EXPECT_EQ(MemoryPoolGetUsed(pool.get()), usedBefore);
        // The one free chunk starts where A started and runs to the block's end.
        MemoryBlock* b = pool->blocks;
        EXPECT_EQ(b->free_head, static_cast<unsigned char*>(abc[0]) - MEMORY_CHUNK_HEAD);
        EXPECT_EQ(memory_chunk::size(b->free_head), 4096 - chunkSizeOf(keep));
        MemoryPoolFree(pool.get(), keep);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(MemoryPool, FirstFitKeepsTheSplitRemainderInItsListPlace) {
    PoolPtr pool = makePool(4096, 4096);
    ASSERT_TRUE(pool);
    void* a = MemoryPoolAlloc(pool.get(), 100);
    void* b = MemoryPoolAlloc(pool.get(), 100);
    void* c = MemoryPoolAlloc(pool.get(), 400);
    void* d = MemoryPoolAlloc(pool.get(), 100);
    ASSERT_TRUE(a && b && c && d);
    MemoryPoolFree(pool.get(), c);
    MemoryPoolFree(pool.get(), a);  // free list: A, C, then the tail behind D
    // 200 bytes fit C but not A: C is split and its rest stays behind A.
    void* fromC = MemoryPoolAlloc(pool.get(), 200);
    EXPECT_EQ(fromC, c);
    // The next small request walks the list from its head and lands in A.
    EXPECT_EQ(MemoryPoolAlloc(pool.get(), 50), a);
    EXPECT_EQ(checkPool(pool.get()), "");
}

TEST(MemoryPool, SingleBlockPoolRefusesWhenFullAndNeverGrows) {
    PoolPtr pool = makePool(2000, 2000);  // the library's form: maximum = block size
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->auto_extend, 0u);
    std::vector<void*> taken;
    while (void* p = MemoryPoolAlloc(pool.get(), 60)) taken.push_back(p);
    EXPECT_FALSE(taken.empty());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(MemoryPoolAlloc(pool.get(), 1), nullptr);
    EXPECT_EQ(MemoryPoolGetTotal(pool.get()), 2000u);
    EXPECT_EQ(countChunks(pool.get()).blocks, 1u);
    EXPECT_EQ(checkPool(pool.get()), "");
    for (void* p : taken) EXPECT_EQ(MemoryPoolFree(pool.get(), p), 0);
    EXPECT_EQ(MemoryPoolGetUsed(pool.get()), 0u);
}

TEST(MemoryPool, GrowsByEqualBlocksUntilTheMaximumThenRefuses) {
    PoolPtr pool = makePool(2500, 1000);  // maximum 2.5 blocks
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->auto_extend, 1u);
    std::vector<void*> taken;
    for (int i = 0; i < 3; ++i) {
        void* p = MemoryPoolAlloc(pool.get(), 900);  // 944 bytes: one per block
        ASSERT_NE(p, nullptr) << i;
        taken.push_back(p);
        EXPECT_EQ(countChunks(pool.get()).blocks, static_cast<size_t>(i + 1));
    }
    EXPECT_EQ(MemoryPoolGetTotal(pool.get()), 3000u);
    EXPECT_EQ(MemoryPoolAlloc(pool.get(), 900), nullptr);
    EXPECT_EQ(countChunks(pool.get()).blocks, 3u);
    for (MemoryBlock* b = pool->blocks; b; b = b->next) EXPECT_EQ(b->data_size, 1000u);
    // Newest block first, ids counting up.
    EXPECT_EQ(pool->blocks->id, 2u);
    EXPECT_EQ(checkPool(pool.get()), "");
    EXPECT_FLOAT_EQ(MemoryPoolGetUsage(pool.get()), 3 * 944 / 3000.0f);
    EXPECT_FLOAT_EQ(MemoryPoolGetDataUsage(pool.get()), 3 * 904 / 3000.0f);

    // Release takes each pointer back into the block that holds it.
    for (void* p : taken) EXPECT_EQ(MemoryPoolFree(pool.get(), p), 0);
    EXPECT_EQ(checkPool(pool.get()), "");
    EXPECT_EQ(countChunks(pool.get()).free, 3u);
}

TEST(MemoryPool, LastGrowthBlockIsCutToTheMaximum) {
    PoolPtr pool = makePool(1500, 1000);  // one more block of 500
    ASSERT_TRUE(pool);
    ASSERT_NE(MemoryPoolAlloc(pool.get(), 900), nullptr);
    void* small = MemoryPoolAlloc(pool.get(), 400);  // 444 fits the 500-byte block
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(MemoryPoolGetTotal(pool.get()), 1500u);
    EXPECT_EQ(pool->blocks->data_size, 500u);
    EXPECT_EQ(MemoryPoolAlloc(pool.get(), 400), nullptr);
    EXPECT_EQ(checkPool(pool.get()), "");
}

TEST(MemoryPool, ClearAfterGrowthKeepsEveryBlockAsOneFreeChunk) {
    PoolPtr pool = makePool(2500, 1000);
    ASSERT_TRUE(pool);
    for (int i = 0; i < 3; ++i) ASSERT_NE(MemoryPoolAlloc(pool.get(), 900), nullptr);
    for (int i = 0; i < 4; ++i) MemoryPoolAlloc(pool.get(), 4);
    EXPECT_EQ(MemoryPoolClear(pool.get()), pool.get());
    auto counts = countChunks(pool.get());
    EXPECT_EQ(counts.blocks, 3u);
    EXPECT_EQ(counts.free, 3u);
    EXPECT_EQ(counts.used, 0u);
    EXPECT_EQ(MemoryPoolGetUsed(pool.get()), 0u);
    EXPECT_EQ(MemoryPoolGetUsedData(pool.get()), 0u);
    EXPECT_EQ(MemoryPoolGetTotal(pool.get()), 3000u);
    for (MemoryBlock* b = pool->blocks; b; b = b->next) EXPECT_EQ(memory_chunk::size(b->free_head), 1000u);
    EXPECT_EQ(checkPool(pool.get()), "");
    for (int i = 0; i < 3; ++i) EXPECT_NE(MemoryPoolAlloc(pool.get(), 900), nullptr);
    EXPECT_EQ(countChunks(pool.get()).blocks, 3u);
    EXPECT_EQ(MemoryPoolClear(nullptr), nullptr);
}

TEST(MemoryPool, PointersThatAreNoLiveChunkAreRefusedAndNotFollowed) {
    PoolPtr pool = makePool(4096, 4096);
    ASSERT_TRUE(pool);
    void* a = MemoryPoolAlloc(pool.get(), 64);
    void* b = MemoryPoolAlloc(pool.get(), 64);
    ASSERT_TRUE(a && b);
    const uint64_t used = MemoryPoolGetUsed(pool.get());
    int local = 0;
    std::vector<uint8_t> heap(256);
    unsigned char* block = pool->blocks->data;
    void* const foreign[] = {&local, heap.data() + 64, static_cast<char*>(a) + 4, static_cast<char*>(a) + 1,
                             block, block + 4096 + 32, reinterpret_cast<void*>(16)};
    for (void* p : foreign) {
        EXPECT_EQ(MemoryPoolFree(pool.get(), p), 1) << p;
        EXPECT_EQ(MemoryPoolGetUsed(pool.get()), used);
        ASSERT_EQ(checkPool(pool.get()), "");
    }
    EXPECT_EQ(MemoryPoolFree(pool.get(), a), 0);
    EXPECT_EQ(MemoryPoolFree(pool.get(), a), 1);  // released twice
    EXPECT_EQ(checkPool(pool.get()), "");
    EXPECT_EQ(MemoryPoolFree(nullptr, b), 1);
    EXPECT_EQ(MemoryPoolFree(pool.get(), nullptr), 1);
    EXPECT_EQ(MemoryPoolFree(pool.get(), b), 0);
}

TEST(MemoryPool, OpeningRefusals) {
    EXPECT_EQ(MemoryPoolInit(1000, 1001), nullptr);
    // A block smaller than one chunk could not hold its own tags.
    EXPECT_EQ(MemoryPoolInit(43, 43), nullptr);
    EXPECT_EQ(MemoryPoolInit(1000, 0), nullptr);
    PoolPtr pool = makePool(44, 44);
    ASSERT_TRUE(pool);
    EXPECT_NE(MemoryPoolAlloc(pool.get(), 3), nullptr);
    EXPECT_EQ(MemoryPoolAlloc(pool.get(), 0), nullptr);
    EXPECT_EQ(MemoryPoolAlloc(nullptr, 8), nullptr);
    EXPECT_EQ(MemoryPoolDestroy(nullptr), 1);
    EXPECT_EQ(MemoryPoolDestroy(pool.release()), 0);
}
