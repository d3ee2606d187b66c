// Line-breaking Base64 decoder over any text: it writes exactly what its own
// size query says, and decoding the encoder's text (unbroken, broken with
// LF, broken with CRLF) gives the bytes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utility/base64.h"

namespace {

void decodeExactly(const char* text, size_t len, const uint8_t* want, size_t wantLen) {
    const size_t size = b64_decode(text, nullptr, len);
    if (size != wantLen) std::abort();
    // Exactly the queried size, so a byte written past it is caught.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (b64_decode(text, out, len) != size) std::abort();
    if (size && std::memcmp(out, want, size) != 0) std::abort();
    std::free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const size_t want = b64_decode(text, nullptr, size);
    uint8_t* out = static_cast<uint8_t*>(std::malloc(want ? want : 1));
    if (b64_decode(text, out, size) != want) std::abort();
    std::free(out);

    for (int breaks = 0; breaks < 2; ++breaks) {
        const size_t chars = b64_encode(data, nullptr, size, breaks);
        std::string encoded(chars, '\0');
        if (chars && b64_encode(data, &encoded[0], size, breaks) != chars) std::abort();
        decodeExactly(encoded.data(), encoded.size(), data, size);
        if (!breaks) continue;
        std::string crlf;
        for (char c : encoded) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        decodeExactly(crlf.data(), crlf.size(), data, size);
        decodeExactly((crlf + "\r\n").data(), crlf.size() + 2, data, size);
    }
    return 0;
}
