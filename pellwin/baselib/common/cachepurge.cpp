#include "baselib/common/cachepurge.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pellwin::common {

namespace {

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Removes the entry and, for a real folder, everything below it; a link is
// unlinked whatever it points at. The first error is kept, the rest goes on.
std::string RemoveAll(const std::string& path) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return std::strerror(errno);
    std::string first;
    if (S_ISDIR(st.st_mode)) {
        for (const auto& n : Names(path)) {
            std::string e = RemoveAll(path + "/" + n);
            if (first.empty()) first = std::move(e);
        }
        if (rmdir(path.c_str()) != 0 && first.empty()) first = std::strerror(errno);
        return first;
    }
    if (unlink(path.c_str()) != 0) return std::strerror(errno);
    return {};
}

void Walk(const std::string& path, int64_t maxAgeSec, int64_t nowSec, std::vector<std::string>& folders,
          const std::function<void(const PurgeOutcome&)>& report) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return;
    const bool dir = S_ISDIR(st.st_mode);
    if (nowSec - static_cast<int64_t>(st.st_mtime) > maxAgeSec) {
        if (dir) folders.push_back(path);
        PurgeOutcome out{path, RemoveAll(path)};
        if (report) report(out);
        if (out.error.empty()) return;
    }
    if (!dir) return;
    for (const auto& n : Names(path)) Walk(path + "/" + n, maxAgeSec, nowSec, folders, report);
}

}  // namespace

void PurgeOlderThan(const std::string& root, int64_t maxAgeSec, int64_t nowSec,
                    const std::function<void(const PurgeOutcome&)>& report) {
    std::vector<std::string> folders;
    Walk(root, maxAgeSec, nowSec, folders, report);
    for (const auto& f : folders)
        if (f != root && Names(f).empty()) (void)rmdir(f.c_str());
}

}  // namespace pellwin::common
