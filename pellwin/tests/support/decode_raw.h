// Golden wire helpers: bytes as spaced hex, and what protoc --decode_raw
// reads in them (the test passes the protoc the build used).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pellwin::testsupport {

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

inline std::string DecodeRaw(const std::string& protoc, const std::string& bytes) {
    char path[] = "/tmp/pellwin_decode_raw_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "<no temporary file>";
    FILE* f = fdopen(fd, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    std::string cmd = protoc + " --decode_raw < " + path;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    std::remove(path);
    return out;
}

#ifdef PROTOC_PATH
// With the protoc the build used.
inline std::string DecodeRaw(const std::string& bytes) { return DecodeRaw(PROTOC_PATH, bytes); }
#endif

}  // namespace pellwin::testsupport
