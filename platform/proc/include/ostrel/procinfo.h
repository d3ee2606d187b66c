#pragma once
// What /proc says of a process: its owner and its program, and ending one
// that really is ours. A process may vanish between two reads; every answer
// then is "no" or "gone", never an error.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace ostrel::proc {

// The owner of /proc/<pid>; none when the process does not exist.
std::optional<uid_t> ownerOf(pid_t pid);

// The program the process runs (/proc/<pid>/exe); none when unreadable. A
// program replaced on disk reads with " (deleted)" appended, as the kernel
// gives it.
std::optional<std::string> programOf(pid_t pid);

// True when `pid` runs `program` (compared with its canonical path) and is
// owned by `uid`.
bool runsProgramOf(pid_t pid, const std::string& program, uid_t uid);

// SIGKILL, then waits until the process is gone (or only a zombie is left)
// for at most `limit`. True when it is gone; false when it could not be
// signalled or outlived the limit.
bool killAndWait(pid_t pid, std::chrono::milliseconds limit);

}  // namespace ostrel::proc
