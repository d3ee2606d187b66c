// Threads of this process as the kernel lists them: what a stop must bring
// back to where it was.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "testsupport/wait.h"

namespace pellwin::asioserver {

// A joined thread can still be listed for a moment after the join returned
// (the kernel drops it a little later), hence the waits below.

inline int ThreadCount() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// The count before a test starts its server. One thread is started and
// joined first, and its entry awaited out: a runtime that starts a helper
// of its own with the first thread (a sanitizer does) has it in the count
// by then.
inline int BaselineThreadCount() {
    pid_t tid = 0;
    std::thread([&tid] { tid = static_cast<pid_t>(syscall(SYS_gettid)); }).join();
    const std::string entry = "/proc/self/task/" + std::to_string(tid);
    ostrel::testsupport::waitUntil([&entry] { return access(entry.c_str(), F_OK) != 0; });
    return ThreadCount();
}

// Whether the count comes back to n: no thread started since is still running.
inline bool ThreadsBackTo(int n) {
    return ostrel::testsupport::waitUntil([n] { return ThreadCount() == n; });
}

}  // namespace pellwin::asioserver
