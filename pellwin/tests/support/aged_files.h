// Files and folders whose times are set back from a fixed "now", for the
// tests of what a purge keeps and removes.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace pellwin::testsupport {

// Access and modification time `now - ageSec`; a link's own times, not its
// target's.
inline void SetAge(const std::filesystem::path& p, int64_t now, int64_t ageSec) {
    timespec t[2];
    t[0].tv_sec = t[1].tv_sec = now - ageSec;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

inline void WriteAged(const std::filesystem::path& p, const std::string& text, int64_t now, int64_t ageSec) {
    std::ofstream(p) << text;
    SetAge(p, now, ageSec);
}

}  // namespace pellwin::testsupport
