#pragma once

// The scheduler's view of a thread of this process, for tests that act while
// another thread is blocked in a read, a wait or a lock: the thread's system
// id, and whether it is asleep right now (waited for with waitUntil).

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace ostrel::testsupport {

// The calling thread's system id.
inline pid_t systemThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Whether thread `tid` of this process is asleep; false for 0 and for a
// thread that has ended.
inline bool isAsleep(pid_t tid) {
    if (tid <= 0) return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state follows the command name, which is in parentheses and may
    // itself hold spaces and parentheses.
    const size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

} // namespace ostrel::testsupport
