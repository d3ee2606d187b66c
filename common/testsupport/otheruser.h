#pragma once

// Whether another user can reach this test program's folder: a test that
// runs build products as another user (the programs and their libraries)
// needs every folder above them to let others through. A checkout in a
// private folder (mode 0700, as mktemp -d makes) does not.

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace ostrel::testsupport {

inline bool buildReachableByOtherUsers() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return false;
    std::string folder(self, static_cast<size_t>(length));
    while (true) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) return true;
        folder.resize(slash);
        struct stat info {};
        if (::stat(folder.empty() ? "/" : folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (folder.empty()) return true;
    }
}

}  // namespace ostrel::testsupport
