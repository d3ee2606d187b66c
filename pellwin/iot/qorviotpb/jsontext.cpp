#include "iot/qorviotpb/jsontext.h"

#include <charconv>
#include <cmath>

#include "logs/utf8.h"

namespace pellwin::qorviotpb {

namespace {

// The shortest digits that read back as f, written out without an exponent:
// to_chars' own fixed form would print the float's exact value for large
// numbers (1e20f as 100000002004087734272).
std::string fixedFromShortest(std::string_view sci) {
    std::string out;
    size_t i = 0;
    if (sci[i] == '-') {
        out += '-';
        ++i;
    }
    size_t e = sci.find('e');
    std::string digits;
    for (size_t k = i; k < e; ++k)
        if (sci[k] != '.') digits += sci[k];
    int exp = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
    int n = static_cast<int>(digits.size());
    if (exp >= n - 1) {
        out += digits;
        out.append(static_cast<size_t>(exp - (n - 1)), '0');
    } else if (exp >= 0) {
        out += digits.substr(0, static_cast<size_t>(exp + 1));
        out += '.';
        out += digits.substr(static_cast<size_t>(exp + 1));
    } else {
        out += "0.";
        out.append(static_cast<size_t>(-exp - 1), '0');
        out += digits;
    }
    return out;
}

}  // namespace

std::optional<std::string> FloatText(float f) {
    if (!std::isfinite(f)) return std::nullopt;
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    if (ec != std::errc()) return std::nullopt;
    std::string sci(buf, end);
    float a = std::fabs(f);
    if (a == 0) return std::string(std::signbit(f) ? "-0" : "0");
    if (a >= 1e-6f && a < 1e21f) return fixedFromShortest(sci);
    // "1e-07" -> "1e-7": a single-digit exponent keeps no leading zero.
    size_t n = sci.size();
    if (n >= 4 && sci[n - 4] == 'e' && sci[n - 3] == '-' && sci[n - 2] == '0') sci.erase(n - 2, 1);
    return sci;
}

std::string RepairUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = logs::Utf8SequenceLength(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace pellwin::qorviotpb
