#pragma once
// Utility log of the client layer and the command functions: one line per
// call, built on the caller's stack, handed to the application's sink or, with
// none installed, to the debugger output (standard error here).
#include <cstdint>

// Levels: 0 ASSERT, 1 ERROR, 2 WARN, 3 INFO, 4 DEBUG, 5 VERBOSE.
enum {
    UTL_LOG_ASSERT = 0,
    UTL_LOG_ERROR = 1,
    UTL_LOG_WARN = 2,
    UTL_LOG_INFO = 3,
    UTL_LOG_DEBUG = 4,
    UTL_LOG_VERBOSE = 5,
};

// Receives (level, line); the line ends in "\n". Called on the logging thread.
typedef void (*utl_log_callback)(uint8_t level, const char* line);

// Room of one utility line, terminator included.
enum { UTL_LOG_LINE_SIZE = 1024 };

// Logs at `level` (clamped to 5) unless it is above the threshold. The source
// path is accepted for symmetry with the service log and not printed.
void utl_log(uint8_t level, const char* tag, const char* file, const char* func, uint32_t line,
             const char* fmt, ...) __attribute__((format(printf, 6, 7)));

// Installs the sink; null returns to the debugger output.
void utl_log_set_callback(utl_log_callback cb);

// Threshold = min(level, 5); returns 5. Starts at 5, so every level passes.
int utl_log_set_level(uint8_t level);

// Writes "[LEVEL] text\n" to standard output.
void utl_log_print(uint8_t level, const char* text);

// The level word, level clamped to 5.
const char* utl_log_level_word(uint8_t level);

#define UTL_LOG(level, tag, ...) utl_log((level), (tag), __FILE__, __func__, __LINE__, __VA_ARGS__)
