#pragma once
// Whether a thread of this process sleeps in the kernel, as /proc tells: a
// test waits on it to know that a peer thread has reached a blocking wait
// (a condition, a lock) before it acts.
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace drevik_test {

inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// State S of /proc/self/task/<tid>/stat; false when it cannot be read.
inline bool threadSleeps(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

}  // namespace drevik_test
