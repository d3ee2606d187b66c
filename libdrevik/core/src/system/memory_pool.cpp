/*
 * Serves allocations first-fit from malloc'd blocks whose data areas are tiled without gaps by
 * tagged chunks. An allocation goes through findFit and take, which splits a free chunk and moves
 * the front part to the used list; if nothing fits, a pool that may grow gets another block and
 * tries again. A release finds the block by address, checks the chunk's tags and merges it with
 * its free neighbours. Each chunk is on exactly one of its block's two lists, and its free flag
 * must agree with that list. The helpers in the unnamed namespace take no lock and rely on their
 * callers for it.
 */
#include "system/memory_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using Byte = unsigned char;

template <class T>
T load(const Byte* p) {
    T v;
    // Copied byte by byte because a chunk may start on a 4-byte boundary, where reading a 64-bit
    // field or a pointer directly would be misaligned.
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(Byte* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

uint64_t sizeOf(const Byte* c) { return load<uint64_t>(c + offsetof(MemoryChunk, size)); }
Byte* prevOf(const Byte* c) { return load<Byte*>(c + offsetof(MemoryChunk, prev)); }
Byte* nextOf(const Byte* c) { return load<Byte*>(c + offsetof(MemoryChunk, next)); }
uint32_t freeOf(const Byte* c) { return load<uint32_t>(c + offsetof(MemoryChunk, free_flag)); }

void setSize(Byte* c, uint64_t v) { store(c + offsetof(MemoryChunk, size), v); }
void setPrev(Byte* c, Byte* v) { store(c + offsetof(MemoryChunk, prev), v); }
void setNext(Byte* c, Byte* v) { store(c + offsetof(MemoryChunk, next), v); }
void setFree(Byte* c, uint32_t v) { store(c + offsetof(MemoryChunk, free_flag), v); }
// The place of the trailer follows from the stored size, so setSize must come first. A 48-byte
// chunk has its trailer at offset 40.
void writeTrailer(Byte* c) { store(c + sizeOf(c) - MEMORY_CHUNK_TAIL, c); }

void listPush(Byte*& head, Byte* c) {
    setPrev(c, nullptr);
    setNext(c, head);
    if (head) setPrev(head, c);
    head = c;
}

void listRemove(Byte*& head, Byte* c) {
    Byte* p = prevOf(c);
    Byte* n = nextOf(c);
    if (p) setNext(p, n);
    else head = n;
    if (n) setPrev(n, p);
}

// `fresh` takes `old`'s place in the list (same neighbours).
void listReplace(Byte*& head, Byte* old, Byte* fresh) {
    Byte* p = prevOf(old);
    Byte* n = nextOf(old);
    setPrev(fresh, p);
    setNext(fresh, n);
    if (p) setNext(p, fresh);
    else head = fresh;
    if (n) setPrev(n, fresh);
}

void makeFreeChunk(Byte* c, uint64_t size) {
    setSize(c, size);
    setPrev(c, nullptr);
    setNext(c, nullptr);
    setFree(c, 1);
    store<uint32_t>(c + offsetof(MemoryChunk, reserved), 0);
    writeTrailer(c);
}

void resetBlock(MemoryBlock* b) {
    // The whole data area becomes one free chunk, whatever tags it held before.
    makeFreeChunk(b->data, b->data_size);
    b->free_head = b->data;
    b->used_head = nullptr;
    b->used = 0;
    b->used_data = 0;
}

MemoryBlock* newBlock(MemoryPool* pool, uint64_t dataSize) {
    // Keeps the sum in the next line from wrapping to a small allocation.
    if (dataSize > SIZE_MAX - MEMORY_BLOCK_HEAD) return nullptr;
    void* raw = std::malloc(static_cast<size_t>(dataSize + MEMORY_BLOCK_HEAD));
    if (!raw) return nullptr;
    MemoryBlock* b = new (raw) MemoryBlock{};
    b->data = static_cast<Byte*>(raw) + MEMORY_BLOCK_HEAD;
    // Changes the pool without locking: MemoryPoolInit calls this before anyone else knows the
    // pool, MemoryPoolAlloc with the lock held.
    b->id = pool->next_id++;
    b->data_size = dataSize;
    b->next = nullptr;
    resetBlock(b);
    return b;
}

// Hands out `c` (free, at least `needed` bytes) from block `b`.
Byte* take(MemoryBlock* b, Byte* c, uint64_t needed) {
    const uint64_t size = sizeOf(c);
    // A remainder is split off only if it has room for more than its own tags. With 60 bytes
    // needed, a 104-byte chunk leaves a free one of 44, while a 100-byte chunk would leave just 40
    // and is handed out whole.
    if (size - needed > MEMORY_CHUNK_OVERHEAD) {
        Byte* rest = c + needed;
        setSize(rest, size - needed);
        setFree(rest, 1);
        store<uint32_t>(rest + offsetof(MemoryChunk, reserved), 0);
        writeTrailer(rest);
        // The rest inherits c's place in the free list, so c's own links must still be intact
        // here; listPush overwrites them below.
        listReplace(b->free_head, c, rest);
        setSize(c, needed);
        writeTrailer(c);
    } else {
        listRemove(b->free_head, c);
    }
    setFree(c, 0);
    listPush(b->used_head, c);
    // Counts the real chunk size, which may exceed needed when no split took place; MemoryPoolFree
    // subtracts the same stored size.
    b->used += sizeOf(c);
    b->used_data += sizeOf(c) - MEMORY_CHUNK_OVERHEAD;
    return c + MEMORY_CHUNK_HEAD;
}

Byte* findFit(MemoryPool* pool, uint64_t needed) {
    for (MemoryBlock* b = pool->blocks; b; b = b->next) {
        // A quick skip of blocks that are too full. A block smaller than block_size can pass this
        // test without having the room, so the walk over its free chunks decides.
        if (pool->block_size - b->used < needed) continue;
        for (Byte* c = b->free_head; c; c = nextOf(c))
            if (sizeOf(c) >= needed) return take(b, c, needed);
    }
    return nullptr;
}

// The block whose data area holds a chunk starting at `c`, or null.
MemoryBlock* blockOf(MemoryPool* pool, uintptr_t c) {
    for (MemoryBlock* b = pool->blocks; b; b = b->next) {
        uintptr_t start = reinterpret_cast<uintptr_t>(b->data);
        // Demands at least a minimal chunk's length behind c, so that the header can be read
        // without leaving the block. Comparing before subtracting keeps the unsigned difference
        // from wrapping.
        if (c >= start && c - start <= b->data_size && b->data_size - (c - start) >= MEMORY_CHUNK_MIN) return b;
    }
    return nullptr;
}

// A chunk the pool handed out and has not taken back: on the chunk grid, in
// use, its size within the block and its trailer pointing back at it.
bool isLiveChunk(const MemoryBlock* b, const Byte* c) {
    const uint64_t offset = static_cast<uint64_t>(c - b->data);
    if (offset % 4 != 0 || freeOf(c) != 0) return false;
    const uint64_t size = sizeOf(c);
    // Bounds the size before it is used to locate the trailer, so that read stays inside the
    // block.
    if (size < MEMORY_CHUNK_MIN || size > b->data_size - offset) return false;
    return load<const Byte*>(c + size - MEMORY_CHUNK_TAIL) == c;
}

}  // namespace

namespace memory_chunk {
uint64_t size(const unsigned char* c) { return sizeOf(c); }
unsigned char* prev(const unsigned char* c) { return prevOf(c); }
unsigned char* next(const unsigned char* c) { return nextOf(c); }
uint32_t is_free(const unsigned char* c) { return freeOf(c); }
unsigned char* trailer(const unsigned char* c) { return load<Byte*>(c + sizeOf(c) - MEMORY_CHUNK_TAIL); }
}  // namespace memory_chunk

MemoryPool* MemoryPoolInit(uint64_t maximum, uint64_t block_size) {
    if (block_size > maximum) return nullptr;
    // A data area smaller than one chunk could not even hold its own tags.
    if (block_size < MEMORY_CHUNK_MIN) return nullptr;
    MemoryPool* pool = new (std::nothrow) MemoryPool();
    if (!pool) return nullptr;
    pool->next_id = 0;
    pool->auto_extend = block_size < maximum ? 1 : 0;
    pool->block_size = block_size;
    pool->total = block_size;
    pool->maximum = maximum;
    pool->blocks = newBlock(pool, block_size);
    if (!pool->blocks) {
        delete pool;
        return nullptr;
    }
    return pool;
}

void* MemoryPoolAlloc(MemoryPool* pool, uint64_t size) {
    if (!pool || size == 0) return nullptr;
    // Rounding down is enough because MEMORY_CHUNK_MIN already includes 4 user bytes. A request of
    // 5 gives 4 + 44 = 48, which leaves 8 for the user; a request of 8 gives 52 and leaves 12.
    const uint64_t rounded = size & ~uint64_t{3};
    if (rounded > UINT64_MAX - MEMORY_CHUNK_MIN) return nullptr;
    const uint64_t needed = rounded + MEMORY_CHUNK_MIN;
    if (needed > pool->block_size) return nullptr;  // can never fit; no lock taken

    std::lock_guard<std::mutex> guard(pool->lock);
    for (;;) {
        if (Byte* user = findFit(pool, needed)) return user;
        if (!pool->auto_extend || pool->total >= pool->maximum) return nullptr;
        // Growth uses the configured block size, so every added block is alike.
        uint64_t add = pool->maximum - pool->block_size;
        if (add > pool->block_size) add = pool->block_size;
        if (add < MEMORY_CHUNK_MIN) return nullptr;
        MemoryBlock* b = newBlock(pool, add);
        if (!b) return nullptr;
        // The new block goes to the front, so the next round of the loop searches it first.
        b->next = pool->blocks;
        pool->blocks = b;
        pool->total += add;
    }
}

int MemoryPoolFree(MemoryPool* pool, void* p) {
    if (!pool || !p) return 1;
    const uintptr_t user = reinterpret_cast<uintptr_t>(p);
    // Keeps the step back to the header from wrapping below address zero.
    if (user < MEMORY_CHUNK_HEAD) return 1;

    std::lock_guard<std::mutex> guard(pool->lock);
    MemoryBlock* b = blockOf(pool, user - MEMORY_CHUNK_HEAD);
    if (!b) return 1;
    // Derived from the block's own data pointer, so the comparisons and differences that follow
    // stay within one allocation.
    Byte* c = b->data + (user - MEMORY_CHUNK_HEAD - reinterpret_cast<uintptr_t>(b->data));
    if (!isLiveChunk(b, c)) return 1;

    const uint64_t size = sizeOf(c);
    listRemove(b->used_head, c);
    // The chunk joins the free list before merging. If a free chunk lies in front of it, the
    // forward loop absorbs the released one like any other and takes it off the list again.
    listPush(b->free_head, c);
    b->used -= size;
    b->used_data -= size - MEMORY_CHUNK_OVERHEAD;
    setFree(c, 1);

    // Backward to the first free chunk of the run.
    Byte* first = c;
    // Within the first 40 bytes of the data area no whole chunk can lie in front, so there is no
    // trailer to read. Otherwise the 8 bytes before a chunk name the start of its predecessor.
    while (static_cast<uint64_t>(first - b->data) > MEMORY_CHUNK_OVERHEAD) {
        Byte* before = load<Byte*>(first - MEMORY_CHUNK_TAIL);
        if (before < b->data || before >= first || !freeOf(before)) break;
        first = before;
    }
    // Forward: absorb every free chunk behind it (the released one included).
    Byte* const end = b->data + b->data_size;
    for (;;) {
        Byte* after = first + sizeOf(first);
        if (after >= end || !freeOf(after)) break;
        // Unlinked before first grows over it, because its header then becomes plain user space.
        // first keeps its own list position.
        listRemove(b->free_head, after);
        setSize(first, sizeOf(first) + sizeOf(after));
    }
    // One write after the loop will do, since only the final size decides where the trailer
    // belongs.
    writeTrailer(first);
    return 0;
}

MemoryPool* MemoryPoolClear(MemoryPool* pool) {
    if (!pool) return nullptr;
    std::lock_guard<std::mutex> guard(pool->lock);
    // Blocks added by growth are kept, so the total stays the same while the used figures drop to
    // zero. Areas handed out earlier no longer belong to their holders.
    for (MemoryBlock* b = pool->blocks; b; b = b->next) resetBlock(b);
    return pool;
}

int MemoryPoolDestroy(MemoryPool* pool) {
    if (!pool) return 1;
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        MemoryBlock* b = pool->blocks;
        while (b) {
            // Header and data share one allocation, so the link must be read before the free.
            MemoryBlock* next = b->next;
            b->~MemoryBlock();
            std::free(b);
            b = next;
        }
        pool->blocks = nullptr;
    }
    // Outside the inner scope, because the guard has to release the mutex before the pool
    // containing it is deleted.
    delete pool;
    return 0;
}

uint64_t MemoryPoolGetTotal(MemoryPool* pool) {
    if (!pool) return 0;
    std::lock_guard<std::mutex> guard(pool->lock);
    return pool->total;
}

uint64_t MemoryPoolGetUsed(MemoryPool* pool) {
    if (!pool) return 0;
    std::lock_guard<std::mutex> guard(pool->lock);
    uint64_t sum = 0;
    for (MemoryBlock* b = pool->blocks; b; b = b->next) sum += b->used;
    return sum;
}

uint64_t MemoryPoolGetUsedData(MemoryPool* pool) {
    if (!pool) return 0;
    std::lock_guard<std::mutex> guard(pool->lock);
    uint64_t sum = 0;
    for (MemoryBlock* b = pool->blocks; b; b = b->next) sum += b->used_data;
    return sum;
}

float MemoryPoolGetUsage(MemoryPool* pool) {
    if (!pool) return 0.0f;
    // Each getter locks for itself and std::mutex is not recursive, so the lock must not be held
    // around these calls. The two figures may therefore come from slightly different moments.
    uint64_t used = MemoryPoolGetUsed(pool);
    uint64_t total = MemoryPoolGetTotal(pool);
    return total ? static_cast<float>(used) / static_cast<float>(total) : 0.0f;
}

float MemoryPoolGetDataUsage(MemoryPool* pool) {
    if (!pool) return 0.0f;
    uint64_t used = MemoryPoolGetUsedData(pool);
    uint64_t total = MemoryPoolGetTotal(pool);
    return total ? static_cast<float>(used) / static_cast<float>(total) : 0.0f;
}
