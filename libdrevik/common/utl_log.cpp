#include "utl_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "utl_log_sink.h"
#include "utl_time.h"

namespace {

const char* const kLevelWords[] = {"ASSERT", "ERROR", "WARN", "INFO", "DEBUG", "VERBOSE"};

std::atomic<uint8_t> g_threshold{UTL_LOG_VERBOSE};

uint8_t clampLevel(uint8_t level) { return level > UTL_LOG_VERBOSE ? uint8_t{UTL_LOG_VERBOSE} : level; }

// Windows' debugger output has no counterpart here; standard error serves.
void debugOutput(const char* line) { std::fputs(line, stderr); }

}  // namespace

const char* utl_log_level_word(uint8_t level) { return kLevelWords[clampLevel(level)]; }

void utl_log(uint8_t level, const char* tag, const char* file, const char* func, uint32_t line,
             const char* fmt, ...) {
    (void)file;
    level = clampLevel(level);
    if (level > g_threshold.load(std::memory_order_relaxed)) return;

    utl_time now{};
    utl_get_local_time(&now);
    char timeText[32];
    std::snprintf(timeText, sizeof timeText, "%04u-%02u-%02u %02u:%02u:%02u", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);

    utl_log_callback sink = utl_log_sink().line.load(std::memory_order_acquire);
    char buf[UTL_LOG_LINE_SIZE];
    const char* safeTag = tag ? tag : "";
    const char* safeFunc = func ? func : "";
    int n = sink ? std::snprintf(buf, sizeof buf, "[%s] [%s] (%s:%u) ", safeTag, timeText, safeFunc, line)
                 : std::snprintf(buf, sizeof buf, "[%s] [%s] [%s] (%s:%u) ", kLevelWords[level], safeTag,
                                 timeText, safeFunc, line);
    // Keep the last two bytes for "\n" and the terminator whatever happens.
    size_t used = n < 0 ? 0 : static_cast<size_t>(n);
    if (used > sizeof buf - 2) used = sizeof buf - 2;
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        int m = std::vsnprintf(buf + used, sizeof buf - 1 - used, fmt, ap);
        va_end(ap);
        if (m > 0) used += static_cast<size_t>(m);
        if (used > sizeof buf - 2) used = sizeof buf - 2;
    }
    buf[used] = '\n';
    buf[used + 1] = '\0';

    if (sink) sink(level, buf);
    else debugOutput(buf);
}

void utl_log_set_callback(utl_log_callback cb) { utl_log_sink().line.store(cb, std::memory_order_release); }

int utl_log_set_level(uint8_t level) {
    g_threshold.store(clampLevel(level), std::memory_order_relaxed);
    return UTL_LOG_VERBOSE;
}

void utl_log_print(uint8_t level, const char* text) {
    std::printf("[%s] %s%s", utl_log_level_word(level), text ? text : "", "\n");
}
