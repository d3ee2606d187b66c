#pragma once
// Boundary-tag memory pool: the library's dynamic memory served from blocks
// reserved up front, so its use stays bounded. Each block's data area is tiled
// by chunks; a chunk carries its size in a 32-byte header and its own start in
// an 8-byte trailer, so a release merges with free neighbours on both sides.
// One mutex guards everything; callers need no lock.
//
// Chunk sizes are multiples of 4, so user areas lie on 4-byte boundaries only.
// The pool's own code reads and writes the tags byte-wise for that reason.
#include <cstddef>
#include <cstdint>
#include <mutex>

// Header in front of a chunk's user area. Chunks sit on 4-byte boundaries, so
// this layout is never accessed through a pointer; see the accessors in
// memory_pool.cpp.
struct MemoryChunk {
    uint64_t size;  // whole chunk, overhead included
    unsigned char* prev;  // neighbours in the block's free or used list
    unsigned char* next;
    uint32_t free_flag;  // 1 free, 0 in use
    uint32_t reserved;
};

enum : uint64_t {
    MEMORY_CHUNK_HEAD = 32,  // header in front of the user area
    MEMORY_CHUNK_TAIL = 8,  // trailer: the chunk's own start
    MEMORY_CHUNK_OVERHEAD = MEMORY_CHUNK_HEAD + MEMORY_CHUNK_TAIL,
    MEMORY_CHUNK_MIN = MEMORY_CHUNK_OVERHEAD + 4,  // smallest chunk handed out
    MEMORY_BLOCK_HEAD = 64,
};

static_assert(sizeof(MemoryChunk) == MEMORY_CHUNK_HEAD, "chunk header is 32 bytes");

// Header of one block; the data area follows it in the same allocation.
struct MemoryBlock {
    unsigned char* data;  // first byte after this header
    uint32_t id;
    uint64_t data_size;
    uint64_t used;  // sizes of the used chunks, overhead included
    uint64_t used_data;  // the same less 40 bytes per used chunk
    unsigned char* free_head;  // chunk starts
    unsigned char* used_head;
    MemoryBlock* next;
};

static_assert(sizeof(MemoryBlock) == MEMORY_BLOCK_HEAD, "block header is 64 bytes");

struct MemoryPool {
    uint32_t next_id;
    uint32_t auto_extend;  // 1 when the maximum is above the block size
    uint64_t block_size;
    uint64_t total;  // data sizes of all blocks
    uint64_t maximum;
    MemoryBlock* blocks;  // newest first
    std::mutex lock;
};

// A pool of one block; it grows by blocks of the same size (the last may be
// smaller) up to `maximum`. Null when the block size exceeds the maximum, is
// too small for one chunk, or memory runs out.
MemoryPool* MemoryPoolInit(uint64_t maximum, uint64_t block_size);

// A user area of at least `size` bytes, or null (size 0, no room).
void* MemoryPoolAlloc(MemoryPool* pool, uint64_t size);

// 0; 1 for a null pool or pointer, or a pointer that is no live chunk of the pool.
int MemoryPoolFree(MemoryPool* pool, void* p);

// Every block becomes one free chunk; blocks stay. Null for null.
MemoryPool* MemoryPoolClear(MemoryPool* pool);

// 0; 1 for null. Must not overlap any other use of the pool.
int MemoryPoolDestroy(MemoryPool* pool);

uint64_t MemoryPoolGetTotal(MemoryPool* pool);
uint64_t MemoryPoolGetUsed(MemoryPool* pool);
uint64_t MemoryPoolGetUsedData(MemoryPool* pool);
float MemoryPoolGetUsage(MemoryPool* pool);
float MemoryPoolGetDataUsage(MemoryPool* pool);

// Byte-wise access to chunk tags, shared with the pool's checks in tests.
namespace memory_chunk {
uint64_t size(const unsigned char* c);
unsigned char* prev(const unsigned char* c);
unsigned char* next(const unsigned char* c);
uint32_t is_free(const unsigned char* c);
unsigned char* trailer(const unsigned char* c);  // the start written behind the chunk
}  // namespace memory_chunk
