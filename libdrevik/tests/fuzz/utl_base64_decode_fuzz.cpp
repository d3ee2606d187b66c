// Allocating Base64 decoder over any text: the result never exceeds the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utl_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t len = 0;
    uint8_t* out = utl_base64_decode(text.c_str(), &len);
    if (out) {
        if (len > std::strlen(text.c_str())) std::abort();
        std::free(out);
    }
    char* encoded = utl_base64_encode(data, size);
    if (!encoded) std::abort();
    if (size) {
        uint8_t* back = utl_base64_decode(encoded, &len);
        // Padding drops exactly the zeros it added, so the bytes come back whole.
        if (!back || len != size || std::memcmp(back, data, len) != 0) std::abort();
        std::free(back);
    }
    std::free(encoded);
    return 0;
}
