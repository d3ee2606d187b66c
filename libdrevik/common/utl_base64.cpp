#include "utl_base64.h"

#include <cstdlib>
#include <cstring>

#include "base64_core.h"

namespace {

// Encoders break lines with either; a break is no data.
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Counts the characters other than line breaks and the "=" among them;
// false when the text is not whole groups of four with at most two "=" and
// those only at its end.
bool checkText(const char* text, size_t textLen, size_t& dataChars, size_t& padding) {
    dataChars = 0;
    padding = 0;
    for (size_t i = 0; i < textLen; ++i) {
        const char c = text[i];
        if (isLineBreak(c)) continue;
        if (c == '=') {
            ++padding;
        } else if (!inAlphabet(c) || padding != 0) {
            return false;
        }
        ++dataChars;
    }
    return dataChars != 0 && dataChars % 4 == 0 && padding <= 2;
}

}  // namespace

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
    size_t dataChars = 0;
    size_t padding = 0;
    if (!checkText(text, textLen, dataChars, padding)) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(textLen));
    if (!out) return nullptr;
    // The last group's two or three characters before "=" hold its one or
    // two bytes; the bits left over there are no data.
    base64_core::Decoder decoder(out);
    for (size_t i = 0; i < textLen; ++i)
        if (inAlphabet(text[i])) decoder.add(text[i]);
    const size_t o = decoder.finish();
    if (out_len) *out_len = o;
    return out;
}
