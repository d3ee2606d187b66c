#include "pool_checker.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace drevik_test {

namespace {

using Byte = unsigned char;

// Chunk starts of one block in address order with their flags. Reused from
// check to check: the checker runs after every step of the stress tests and
// must stay cheap under the sanitizers.
using ChunkTable = std::vector<std::pair<const Byte*, uint32_t>>;

std::string walkList(Byte* head, const ChunkTable& flags, uint32_t wantFlag, size_t& count, const char* name) {
    count = 0;
    const Byte* prev = nullptr;
    for (Byte* c = head; c; c = memory_chunk::next(c)) {
        auto it = std::lower_bound(flags.begin(), flags.end(), std::make_pair(static_cast<const Byte*>(c), 0u));
        if (it == flags.end() || it->first != c) return std::string(name) + " list holds an address that is no chunk";
        if (it->second != wantFlag) return std::string(name) + " list holds a chunk with the other flag";
        if (memory_chunk::prev(c) != prev) return std::string(name) + " list has a broken back link";
        prev = c;
        if (++count > flags.size()) return std::string(name) + " list has a cycle";
    }
    return {};
}

}  // namespace

std::string checkPoolLocked(MemoryPool* pool) {
    thread_local ChunkTable flags;
    uint64_t total = 0;
    for (MemoryBlock* b = pool->blocks; b; b = b->next) {
        const std::string where = "block " + std::to_string(b->id) + ": ";
        total += b->data_size;
        if (b->data != reinterpret_cast<Byte*>(b) + MEMORY_BLOCK_HEAD) return where + "data start moved";
        flags.clear();
        const Byte* end = b->data + b->data_size;
        uint64_t usedSum = 0, usedCount = 0, freeCount = 0;
        bool prevFree = false;
        for (Byte* c = b->data; c < end;) {
            const uint64_t size = memory_chunk::size(c);
            const uint32_t flag = memory_chunk::is_free(c);
            if (size <= MEMORY_CHUNK_OVERHEAD || size > static_cast<uint64_t>(end - c))
                return where + "chunk size out of range at offset " + std::to_string(c - b->data);
            if (memory_chunk::trailer(c) != c) return where + "trailer does not point at its chunk";
            if (flag > 1) return where + "flag is neither 0 nor 1";
            if (flag == 1 && prevFree) return where + "two adjacent free chunks";
            if (flag == 0) {
                if (size < MEMORY_CHUNK_MIN) return where + "used chunk below 44 bytes";
                usedSum += size;
                ++usedCount;
            } else {
                ++freeCount;
            }
            if ((c - b->data) % 4 != 0) return where + "chunk off the 4-byte grid";
            prevFree = flag == 1;
            flags.emplace_back(c, flag);
            c += size;
            if (c > end) return where + "chunks run past the block";
        }
        size_t listed = 0;
        std::string err = walkList(b->free_head, flags, 1, listed, "free");
        if (!err.empty()) return where + err;
        if (listed != freeCount) return where + "a free chunk is missing from the free list";
        err = walkList(b->used_head, flags, 0, listed, "used");
        if (!err.empty()) return where + err;
        if (listed != usedCount) return where + "a used chunk is missing from the used list";
        if (b->used != usedSum) return where + "bytes in use differ from the used chunks";
        if (b->used_data != usedSum - MEMORY_CHUNK_OVERHEAD * usedCount)
            return where + "data bytes in use differ from the used chunks";
    }
    if (total != pool->total) return "total differs from the blocks' data sizes";
    return {};
}

std::string checkPool(MemoryPool* pool) {
    std::lock_guard<std::mutex> guard(pool->lock);
    return checkPoolLocked(pool);
}

ChunkCounts countChunks(MemoryPool* pool) {
    std::lock_guard<std::mutex> guard(pool->lock);
    ChunkCounts counts;
    for (MemoryBlock* b = pool->blocks; b; b = b->next) {
        ++counts.blocks;
        for (Byte* c = b->data; c < b->data + b->data_size; c += memory_chunk::size(c)) {
            if (memory_chunk::is_free(c)) ++counts.free;
            else ++counts.used;
        }
    }
    return counts;
}

}  // namespace drevik_test
