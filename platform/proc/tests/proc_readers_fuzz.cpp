// The readers of untrusted /proc and file contents: a PID file's text and
// the socket tables' lines. Whatever the input, no crash and a consistent
// answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ostrel/pidfile.h"
#include "ostrel/tcplisteners.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto pid = ostrel::proc::parsePidFile(text)) {
        if (*pid <= 1) std::abort();
    }
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (auto entry = ostrel::proc::parseTcpLine(text.substr(at, end - at))) {
            if (entry->localAddress.size() != 8 && entry->localAddress.size() != 32) std::abort();
        }
        at = end + 1;
    }
    const auto inodes = ostrel::proc::listenerInodes(8080, text, text);
    if (inodes.count(0)) std::abort();
    return 0;
}
