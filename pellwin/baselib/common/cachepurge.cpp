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

// The agent's layouts are three levels deep; a deeper tree is not its own.
constexpr int kMaxDepth = 8;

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

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Returns true when `path`, a folder, was emptied by this walk's removals.
bool Walk(const std::string& path, int depth, int64_t maxAgeSec, int64_t nowSec,
          const std::function<void(const PurgeOutcome&)>& report) {
    bool removedAny = false;
    for (const auto& n : Names(path)) {
        const std::string entry = path + "/" + n;
        struct stat st{};
        if (lstat(entry.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if ((depth > 0 || IsCacheFolderName(n)) && depth < kMaxDepth &&
                Walk(entry, depth + 1, maxAgeSec, nowSec, report) && rmdir(entry.c_str()) == 0)
                removedAny = true;
            continue;
        }
        if (!S_ISREG(st.st_mode) || !IsCacheFileName(n)) continue;
        if (nowSec - static_cast<int64_t>(st.st_mtime) <= maxAgeSec) continue;
        PurgeOutcome out{entry, {}};
        if (unlink(entry.c_str()) != 0) out.error = std::strerror(errno);
        else removedAny = true;
        if (report) report(out);
    }
    return removedAny && Names(path).empty();
}

}  // namespace

bool IsCacheFileName(const std::string& fileName) {
    std::string name = fileName;
    if (EndsWith(name, "_info")) name.resize(name.size() - 5);
    for (const char* ext : {".qorv", ".mp4", ".jpg"})
        if (name.size() > std::strlen(ext) && EndsWith(name, ext)) return true;
    return false;
}

bool IsCacheFolderName(const std::string& folderName) {
    if (folderName.size() == 8 && AllDigits(folderName)) return true;
    if (folderName.size() > 2 && folderName.compare(0, 2, "D-") == 0) return true;
    return folderName == "mjpeg";
}

void PurgeOlderThan(const std::string& root, int64_t maxAgeSec, int64_t nowSec,
                    const std::function<void(const PurgeOutcome&)>& report) {
    struct stat st{};
    if (lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    (void)Walk(root, 0, maxAgeSec, nowSec, report);
}

}  // namespace pellwin::common
