#pragma once
// Independent walk over a memory pool that reports the first broken invariant.
#include <string>

#include "system/memory_pool.h"

namespace drevik_test {

// Under the pool's lock: chunks tile every block; each chunk's trailer points
// at its start; list membership matches the flags; no two adjacent chunks are
// free; the block counters equal the sums; the total equals the data sizes.
// Empty when everything holds.
std::string checkPool(MemoryPool* pool);

// The same without taking the lock (caller holds it).
std::string checkPoolLocked(MemoryPool* pool);

// Number of free chunks and used chunks over all blocks.
struct ChunkCounts {
    size_t blocks = 0;
    size_t free = 0;
    size_t used = 0;
};
ChunkCounts countChunks(MemoryPool* pool);

}  // namespace drevik_test
