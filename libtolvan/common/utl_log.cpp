#include "utl_log.h"

#include <unistd.h>

#include <mutex>
#include <shared_mutex>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tolvan {

namespace {

constexpr size_t kLineMax = 4096;  // 4095 characters and the terminator

// Lines in flight hold it shared, so replacing the sink waits for them.
std::shared_mutex g_sinkMutex;
utl_log_sink g_sink = nullptr;
void* g_sinkCtx = nullptr;

const char* baseName(const char* path) {
    if (!path) return "";
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

}  // namespace

const char* utl_log_level_name(unsigned level) {
    static const char* const names[] = {"ASSERT", "ERROR", "WARN", "INFO", "DEBUG", "VERBOSE"};
    return level < 6 ? names[level] : names[5];
}

void utl_log_set_sink(utl_log_sink sink, void* ctx) {
    std::unique_lock<std::shared_mutex> lock(g_sinkMutex);
    g_sink = sink;
    g_sinkCtx = sink ? ctx : nullptr;
}

void utl_log_write(uint8_t level, const char* tag, const char* file, const char* func, int line, const char* fmt,
                   ...) {
    char message[kLineMax];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(message, sizeof(message), fmt ? fmt : "", ap);
    va_end(ap);
    if (n < 0) message[0] = '\0';

    time_t now = std::time(nullptr);
    struct tm tmv {};
    localtime_r(&now, &tmv);
    char stamp[32];
    if (std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tmv) == 0) stamp[0] = '\0';

    char out[kLineMax];
    int len = std::snprintf(out, sizeof(out), "[%s] [%s] [%s] (%s %s:%d) %s%s", utl_log_level_name(level),
                            tag ? tag : "", stamp, baseName(file), func ? func : "", line, message, "\n");
    if (len < 0) return;
    if (static_cast<size_t>(len) >= sizeof(out)) len = static_cast<int>(sizeof(out) - 1);

    {
        std::shared_lock<std::shared_mutex> lock(g_sinkMutex);
        if (g_sink) {
            g_sink(out, g_sinkCtx);
            return;
        }
    }
    ssize_t w = ::write(STDERR_FILENO, out, static_cast<size_t>(len));
    (void)w;
}

}  // namespace tolvan
