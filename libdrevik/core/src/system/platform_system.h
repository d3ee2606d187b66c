#pragma once
// Allocation, memory settings and the service log of the streams service and
// its transports. Allocation goes through the memory pool while one is open.
#include <cstddef>
#include <cstdint>

// The library's memory settings (one process-wide copy, written once at start).
struct ssystem_meminfo {
    uint8_t openmempool;  // non-zero: serve memory from a pool
    uint32_t max_mem_size;  // pool size, bytes
    uint32_t connect_mem_size;  // budget of one connection without a pool; 0: 1 MiB
    uint32_t max_videostreams_counts;  // video streams sharing the pool's buffer space
    uint32_t allmax_connect_counts;  // most connections in total
};

// The settings plus the pool's figures (left untouched without a pool).
struct ssystem_meminfo_stat {
    uint8_t openmempool;
    uint32_t max_mem_size;
    uint32_t connect_mem_size;
    uint32_t max_videostreams_counts;
    uint32_t allmax_connect_counts;
    uint32_t max_malloc_mem_size;  // bytes the pool took from the system
    uint32_t used_mem_size;  // bytes in use, overhead included
    uint32_t used_mem_data_size;  // bytes in use less the per-chunk overhead
};

void* ssystem_malloc(size_t size);
void ssystem_free(void* p);

// Opens a pool of max_mem_size (one block, never grows) when openmempool is
// set; -1 with nothing stored when it cannot be opened, else 0. Call once;
// ssystem_free_meminfo before setting again.
int ssystem_set_meminfo(const ssystem_meminfo* info);
int ssystem_free_meminfo(void);
int ssystem_get_meminfo(ssystem_meminfo_stat* stat);

// Buffer budget of one connection: without a pool connect_mem_size (1 MiB
// when 0); with one (max_mem_size - 128 KiB - connections x 32 KiB) / streams
// in unsigned 32-bit arithmetic.
uint32_t ssystem_get_realconnect_mem_size(void);
uint32_t ssystem_get_allmax_connect_counts(void);

// Service log: levels 1 error, 2 warning, 3 information.
enum { SSYSTEM_LOG_ERROR = 1, SSYSTEM_LOG_WARN = 2, SSYSTEM_LOG_INFO = 3 };
enum { SSYSTEM_LOG_LINE_SIZE = 4096, SSYSTEM_LOG_PREFIX_SIZE = 256 };

typedef void (*ssystem_log_cb)(uint32_t level, const char* line);

// Builds "[time] [file:function:line] message" and hands it to the sink;
// 0, or -1 when no sink is installed (nothing is formatted then).
int ssystem_log(uint32_t level, const char* file, const char* func, uint32_t line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void ssystem_set_log_cb(ssystem_log_cb cb);

#define SSYSTEM_LOG(level, ...) ssystem_log((level), __FILE__, __func__, __LINE__, __VA_ARGS__)
