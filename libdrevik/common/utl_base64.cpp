#include "utl_base64.h"

#include <cstdlib>
#include <cstring>

#include "base64_core.h"

char* utl_base64_encode(const uint8_t* data, size_t len) {
    if (!data) return nullptr;
    if (len > (SIZE_MAX - 1) / 4 * 3 - 3) return nullptr;
    const size_t chars = base64_core::encoded_size(len, 0);
    char* out = static_cast<char*>(std::malloc(chars + 1));
    if (!out) return nullptr;
    out[base64_core::encode(data, len, out, 0)] = '\0';
    return out;
}

uint8_t* utl_base64_decode(const char* text, size_t* out_len) {
    if (!text || text[0] == '\0') return nullptr;
    const size_t textLen = std::strlen(text);
    uint8_t* out = static_cast<uint8_t*>(std::malloc(textLen));
    if (!out) return nullptr;
    size_t padding = 0;
    for (size_t i = 0; i < textLen; ++i)
        if (text[i] == '=') ++padding;
    // Whole groups only: a tail of one to three characters is ignored.
    base64_core::Decoder decoder(out);
    for (size_t i = 0; i < textLen / 4 * 4; ++i) decoder.add(text[i]);
    size_t o = decoder.finish();
    // Padding only ever removes zero bytes.
    for (size_t dropped = 0; dropped < padding && o > 0 && out[o - 1] == 0; ++dropped) --o;
    if (out_len) *out_len = o;
    return out;
}
