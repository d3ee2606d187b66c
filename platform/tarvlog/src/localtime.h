#pragma once
// Local-time conversions go through the C library's time zone state, which
// it guards with a lock of its own that ThreadSanitizer cannot see. The
// logger makes every such conversion under this one mutex, so concurrent log
// calls neither race there nor look as if they did.
#include <mutex>

namespace tarvlog_internal {
std::mutex& localTimeMutex();
}
