#pragma once
// Log writer of the library: one line per call on standard error,
// "[LEVEL] [TAG] [time] (file func:line) message".
#include <cstdint>
#include <string>

namespace tolvan {

enum { UTL_LOG_ASSERT = 0, UTL_LOG_ERROR = 1, UTL_LOG_WARN = 2, UTL_LOG_INFO = 3, UTL_LOG_DEBUG = 4,
       UTL_LOG_VERBOSE = 5 };

void utl_log_write(uint8_t level, const char* tag, const char* file, const char* func, int line, const char* fmt,
                   ...) __attribute__((format(printf, 6, 7)));

const char* utl_log_level_name(unsigned level);

// Where finished lines go instead of standard error (tests capture them);
// nullptr restores standard error. Replacing the sink waits for lines being
// written through the old one; a sink must not log through this writer.
using utl_log_sink = void (*)(const char* line, void* ctx);
void utl_log_set_sink(utl_log_sink sink, void* ctx);

}  // namespace tolvan

#define TLOG(level, tag, ...) ::tolvan::utl_log_write(level, tag, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define TLOGE(tag, ...) TLOG(::tolvan::UTL_LOG_ERROR, tag, __VA_ARGS__)
#define TLOGW(tag, ...) TLOG(::tolvan::UTL_LOG_WARN, tag, __VA_ARGS__)
#define TLOGI(tag, ...) TLOG(::tolvan::UTL_LOG_INFO, tag, __VA_ARGS__)
#define TLOGD(tag, ...) TLOG(::tolvan::UTL_LOG_DEBUG, tag, __VA_ARGS__)
