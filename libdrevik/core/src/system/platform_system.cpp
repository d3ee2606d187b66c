/*
 * Routes the library's allocations either to malloc or to one process-wide pool, and formats its
 * service log. ssystem_set_meminfo publishes the pool through an atomic pointer, which allocation,
 * release and statistics each load anew. Memory must therefore be released in the same mode it was
 * allocated in, with the pool opened before the first allocation and closed after the last
 * release. The settings themselves are a plain struct without a lock.
 */
#include "system/platform_system.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/memory_pool.h"
#include "utl_log_sink.h"

namespace {

ssystem_meminfo g_meminfo{};
std::atomic<MemoryPool*> g_pool{nullptr};

const uint32_t kDefaultConnectBudget = 0x100000;

// After the last "\" or, without one, the last "/".
const char* baseName(const char* path) {
    if (!path) return "";
    if (const char* b = std::strrchr(path, '\\')) return b + 1;
    if (const char* s = std::strrchr(path, '/')) return s + 1;
    return path;
}

}  // namespace

// The pool's chunks are only 4-byte aligned, but the library keeps pointers and
// 64-bit fields in what it allocates. Pool areas are therefore taken 8 bytes
// larger and handed out on an 8-byte boundary; the 4 bytes in front of the
// area record how far it was moved, so the free finds the chunk again.
namespace {
constexpr size_t kPoolAlign = 8;

void* poolAllocAligned(MemoryPool* pool, size_t size) {
    // Without this the added 8 bytes would turn an empty request into a valid one.
    if (size == 0) return MemoryPoolAlloc(pool, 0);  // refused by the pool, as before
    if (size > SIZE_MAX - kPoolAlign) return nullptr;
    auto* raw = static_cast<uint8_t*>(MemoryPoolAlloc(pool, size + kPoolAlign));
    if (!raw) return nullptr;
    // Leaves at least 4 bytes for the record, then rounds up. An address ending in 0 moves by 8
    // and one ending in 4 moves by 4, so the 8 extra bytes cover either case.
    uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + 4 + (kPoolAlign - 1)) & ~uintptr_t(kPoolAlign - 1);
    auto* area = reinterpret_cast<uint8_t*>(at);
    uint32_t shift = static_cast<uint32_t>(area - raw);
    std::memcpy(area - 4, &shift, sizeof(shift));
    return area;
}

void poolFreeAligned(MemoryPool* pool, void* p) {
    auto* area = static_cast<uint8_t*>(p);
    uint32_t shift = 0;
    std::memcpy(&shift, area - 4, sizeof(shift));
    // Pool areas are 4-byte aligned, so no other shift can occur. Any other value means the
    // pointer did not come from poolAllocAligned, and nothing is released.
    if (shift != 4 && shift != 8) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_free bad pointer %p\n", p);
        return;
    }
    MemoryPoolFree(pool, area - shift);
}
}  // namespace

void* ssystem_malloc(size_t size) {
    MemoryPool* pool = g_pool.load(std::memory_order_acquire);
    void* p = pool ? poolAllocAligned(pool, size) : std::malloc(size);
    if (!p) SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err \n");
    return p;
}

void ssystem_free(void* p) {
    if (!p) return;
    MemoryPool* pool = g_pool.load(std::memory_order_acquire);
    if (pool) poolFreeAligned(pool, p);
    else std::free(p);
}

int ssystem_set_meminfo(const ssystem_meminfo* info) {
    if (!info) return -1;
    if (info->openmempool) {
        // Maximum and block size are equal, which turns automatic growth off.
        MemoryPool* pool = MemoryPoolInit(info->max_mem_size, info->max_mem_size);
        if (!pool) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_set_memparam MemoryPoolInit err \n");
            return -1;
        }
        // The release store pairs with the acquire loads, so a thread that sees the pointer also
        // sees the finished pool.
        g_pool.store(pool, std::memory_order_release);
    }
    g_meminfo = *info;
    return 0;
}

int ssystem_free_meminfo(void) {
    // The exchange hands the pool to one caller only, so it is destroyed once even if two threads
    // get here. The settings stay stored and are still reported afterwards.
    MemoryPool* pool = g_pool.exchange(nullptr, std::memory_order_acq_rel);
    if (pool) MemoryPoolDestroy(pool);
    return 0;
}

int ssystem_get_meminfo(ssystem_meminfo_stat* stat) {
    if (!stat) return -1;
    stat->openmempool = g_meminfo.openmempool;
    stat->max_mem_size = g_meminfo.max_mem_size;
    stat->connect_mem_size = g_meminfo.connect_mem_size;
    stat->max_videostreams_counts = g_meminfo.max_videostreams_counts;
    stat->allmax_connect_counts = g_meminfo.allmax_connect_counts;
    if (MemoryPool* pool = g_pool.load(std::memory_order_acquire)) {
        // The narrowing loses nothing: the pool consists of one block of max_mem_size bytes,
        // itself a 32-bit value.
        stat->max_malloc_mem_size = static_cast<uint32_t>(MemoryPoolGetTotal(pool));
        stat->used_mem_size = static_cast<uint32_t>(MemoryPoolGetUsed(pool));
        stat->used_mem_data_size = static_cast<uint32_t>(MemoryPoolGetUsedData(pool));
    }
    return 0;
}

uint32_t ssystem_get_realconnect_mem_size(void) {
    if (!g_pool.load(std::memory_order_acquire))
        return g_meminfo.connect_mem_size ? g_meminfo.connect_mem_size : kDefaultConnectBudget;
    // With 8 MiB, 10 connections and 4 streams: 8388608 - 131072 - 327680 = 7929856, and a quarter
    // of that is 1982464 bytes per connection.
    uint32_t room = g_meminfo.max_mem_size - 131072u - g_meminfo.allmax_connect_counts * 32768u;
    // The streams service never stores 0 streams with a pool; a direct caller
    // that does gets the whole room rather than a division by zero.
    uint32_t streams = g_meminfo.max_videostreams_counts ? g_meminfo.max_videostreams_counts : 1;
    return room / streams;
}

uint32_t ssystem_get_allmax_connect_counts(void) { return g_meminfo.allmax_connect_counts; }

void ssystem_set_log_cb(ssystem_log_cb cb) { utl_log_sink().service.store(cb, std::memory_order_release); }

int ssystem_log(uint32_t level, const char* file, const char* func, uint32_t line, const char* fmt, ...) {
    // Loaded once, so the callback tested for null is also the one called at the end, even if
    // another thread swaps it meanwhile.
    ssystem_log_cb sink = utl_log_sink().service.load(std::memory_order_acquire);
    if (!sink) return -1;

    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm tm {};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    char timeText[40];
    std::snprintf(timeText, sizeof timeText, "%04d%02d%02d_%02d%02d%02d.%06ld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long>(tv.tv_usec));

    char prefix[SSYSTEM_LOG_PREFIX_SIZE];
    int n = std::snprintf(prefix, sizeof prefix, "[%s] [%s:%s:%u] ", timeText, baseName(file), func ? func : "",
                          line);
    size_t used = n < 0 ? 0 : static_cast<size_t>(n);
    // snprintf returns the length it wanted to write, which a long function name can push past the
    // buffer; only what was really stored may be copied.
    if (used > sizeof prefix - 1) used = sizeof prefix - 1;

    // On the stack, so that ssystem_malloc can report its own failure without another allocation.
    char buf[SSYSTEM_LOG_LINE_SIZE];
    std::memcpy(buf, prefix, used);
    buf[used] = '\0';
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        int m = std::vsnprintf(buf + used, sizeof buf - used, fmt, ap);
        va_end(ap);
        // m is again the wanted length. After a 60-character prefix a message of 4035 characters
        // just fits; one more and the line is cut.
        if (m > 0 && used + static_cast<size_t>(m) > sizeof buf - 1) {
            // Cut: the last character becomes a line feed.
            buf[sizeof buf - 2] = '\n';
            buf[sizeof buf - 1] = '\0';
        }
    }
    sink(level, buf);
    return 0;
}
