#include "support/threadstate.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace meltra_test {

pid_t systemThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool isAsleep(pid_t tid) {
    if (tid <= 0) return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state follows the command name, which is in parentheses and may
    // itself hold spaces and parentheses.
    const size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

}  // namespace meltra_test
