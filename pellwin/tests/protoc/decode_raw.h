// protoc --decode_raw of a wire form, the independent reading of golden bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace pellwin::testsupport {

inline std::string DecodeRaw(const std::string& bytes) {
    char path[] = "/tmp/pellwin_decode_raw_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    std::string cmd = std::string(PROTOC_PATH) + " --decode_raw < " + path;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    std::remove(path);
    return out;
}

// Lower-case hex, one space between bytes.
inline std::string HexOf(const std::string& b) {
    static const char k[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        if (!out.empty()) out += ' ';
        out += k[c >> 4];
        out += k[c & 15];
    }
    return out;
}

}  // namespace pellwin::testsupport
