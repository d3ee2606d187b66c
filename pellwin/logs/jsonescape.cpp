#include "logs/jsonescape.h"

#include <cstdint>

#include "logs/utf8.h"

namespace pellwin::logs {
namespace {

void appendU00(std::string& out, uint8_t c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

bool isLineSeparator(std::string_view s, size_t i, size_t n) {
    return n == 3 && static_cast<uint8_t>(s[i]) == 0xE2 && static_cast<uint8_t>(s[i + 1]) == 0x80 &&
           (static_cast<uint8_t>(s[i + 2]) & 0xFE) == 0xA8;
}

}  // namespace

void AppendJsonEscaped(std::string& out, std::string_view s, const JsonEscapes& set) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<uint8_t>(s[i]);
        if (c >= 0x80) {
            size_t n = Utf8SequenceLength(s, i);
            if (n == 0) {
                out += set.invalidAsEscape ? "\\ufffd" : "\xEF\xBF\xBD";
                ++i;
                continue;
            }
            if (set.lineSeparators && isLineSeparator(s, i, n)) {
                out += static_cast<uint8_t>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            } else {
                out.append(s.data() + i, n);
            }
            i += n;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || (c == 0x7F && set.del) || ((c == '<' || c == '>' || c == '&') && set.markup)) {
                appendU00(out, c);
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
}

}  // namespace pellwin::logs
