#include "ostrel/procinfo.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace ostrel::proc {

namespace {

std::string procPath(pid_t pid, const char* leaf) {
    return "/proc/" + std::to_string(pid) + leaf;
}

// Gone, or a zombie waiting for its parent: it runs no more.
bool hasEnded(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat(procPath(pid, "/stat"));
    std::string line;
    if (!std::getline(stat, line)) return true;
    // "pid (comm) S ...": the state follows the last ')'.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

std::optional<uid_t> ownerOf(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    struct stat info {};
    if (::stat(procPath(pid, "").c_str(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

std::optional<std::string> programOf(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(procPath(pid, "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0) return std::nullopt;
    return std::string(target, static_cast<size_t>(length));
}

bool runsProgramOf(pid_t pid, const std::string& program, uid_t uid) {
    char canonical[PATH_MAX];
    if (!::realpath(program.c_str(), canonical)) return false;
    const std::optional<uid_t> owner = ownerOf(pid);
    if (!owner || *owner != uid) return false;
    const std::optional<std::string> running = programOf(pid);
    return running && *running == canonical;
}

bool killAndWait(pid_t pid, std::chrono::milliseconds limit) {
    if (pid <= 1) return false;
    if (::kill(pid, SIGKILL) != 0) return errno == ESRCH;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!hasEnded(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace ostrel::proc
