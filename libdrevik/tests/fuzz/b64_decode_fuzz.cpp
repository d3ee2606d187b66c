// Line-breaking Base64 decoder over any text: it never writes more than its
// own size query, and encoding then decoding gives the bytes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utility/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const size_t want = b64_decode(text, nullptr, size);
    // Exactly the queried size, so a byte written past it is caught.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(want ? want : 1));
    const size_t got = b64_decode(text, out, size);
    if (got > want) std::abort();
    std::free(out);

    for (int breaks = 0; breaks < 2; ++breaks) {
        const size_t chars = b64_encode(data, nullptr, size, breaks);
        char* encoded = static_cast<char*>(std::malloc(chars ? chars : 1));
        if (b64_encode(data, encoded, size, breaks) != chars) std::abort();
        const size_t back = b64_decode(encoded, nullptr, chars);
        uint8_t* decoded = static_cast<uint8_t*>(std::malloc(back ? back : 1));
        if (back != size || b64_decode(encoded, decoded, chars) != size) std::abort();
        if (size && std::memcmp(decoded, data, size) != 0) std::abort();
        std::free(decoded);
        std::free(encoded);
    }
    return 0;
}
