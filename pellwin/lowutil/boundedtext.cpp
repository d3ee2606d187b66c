/*
 * Shortens a text to a byte limit without splitting a UTF-8 sequence and appends its full size.
 * The wrappers differ in the limit: one settable process-wide, one fixed.
 */
#include "lowutil/boundedtext.h"

#include <atomic>

namespace pellwin::lowutil {

namespace {

std::atomic<size_t> g_logValueBytes{1024};

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

size_t LogValueBytes() { return g_logValueBytes.load(std::memory_order_relaxed); }

void SetLogValueBytes(size_t most) { g_logValueBytes.store(most, std::memory_order_relaxed); }

std::string BoundedText(std::string_view text, size_t most) {
    if (text.size() <= most) return std::string(text);
    // text[cut] is the first byte dropped: "abc" plus a two-byte letter at most 4 steps back to 3,
    // giving "abc...(5 bytes)".
    size_t cut = most;
    // Back to the start of the sequence the cut would split.
    while (cut > 0 && continuation(static_cast<unsigned char>(text[cut]))) --cut;
    std::string out(text.substr(0, cut));
    out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string LogValue(std::string_view text) { return BoundedText(text, LogValueBytes()); }

std::string IdEcho(std::string_view id) { return BoundedText(id, kIdEchoBytes); }

}  // namespace pellwin::lowutil
