// The agent's one JSON string escaper. Its two writers differ in a few
// characters only, so each names its set as a policy: the log line keeps
// text readable and valid UTF-8; the API form also guards text that ends
// up inside a web page or a script.
#pragma once

#include <string>
#include <string_view>

namespace pellwin::logs {

struct JsonEscapes {
    bool del;             // U+007F as \u007f
    bool markup;          // < > & as \u003c \u003e \u0026
    bool lineSeparators;  // U+2028 and U+2029 as \u2028 and \u2029
    bool invalidAsEscape; // invalid UTF-8 as the text \ufffd, else as the U+FFFD bytes
};

// The log encoder's set.
inline constexpr JsonEscapes kLogEscapes{true, false, false, false};
// The JSON form of records (agent API bodies).
inline constexpr JsonEscapes kApiEscapes{false, true, true, true};

// Appends s as the inside of a JSON string: quote, backslash and control
// characters always escaped, valid UTF-8 copied, anything else U+FFFD.
void AppendJsonEscaped(std::string& out, std::string_view s, const JsonEscapes& set);

}  // namespace pellwin::logs
