#include "utility/base64.h"

#include "base64_core.h"

namespace {

const size_t kGroupsPerLine = 19;  // 76 characters

// Line feeds and carriage returns may stand anywhere (encoders break lines
// with either); they are no data.
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// The data characters of a text: everything before the first "=" apart from
// line breaks. The size query and the decoder both count with this, so they
// agree for every text.
size_t dataCharacters(const char* in, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len && in[i] != '='; ++i)
        if (!isLineBreak(in[i])) ++n;
    return n;
}

}  // namespace

size_t b64_encode(const uint8_t* in, char* out, size_t len, int newline_flag) {
    const size_t groups = newline_flag ? kGroupsPerLine : 0;
    if (!out) return base64_core::encoded_size(len, groups);
    if (!in && len) return 0;
    return base64_core::encode(in, len, out, groups);
}

size_t b64_decode(const char* in, uint8_t* out, size_t len) {
    if (!in) return 0;
    if (!out) return base64_core::decoded_size(dataCharacters(in, len));
    base64_core::Decoder decoder(out);
    for (size_t i = 0; i < len && in[i] != '='; ++i)
        if (!isLineBreak(in[i])) decoder.add(in[i]);
    return decoder.finish();
}
