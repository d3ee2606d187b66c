#include "pbjson/number.h"

#include <charconv>
#include <system_error>

namespace pellwin::pbjson {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether a literal that no double holds is too large rather than too
// small: the power of ten of its first significant digit, plus its
// exponent, is then far above zero (and far below it otherwise).
bool tooLarge(std::string_view s) {
    size_t k = s.empty() || s[0] != '-' ? 0 : 1;
    int64_t power = 0;
    bool seen = false;
    for (; k < s.size() && digit(s[k]); ++k) {
        if (s[k] != '0') seen = true;
        if (seen) ++power;
    }
    if (k < s.size() && s[k] == '.') {
        for (++k; k < s.size() && digit(s[k]); ++k) {
            if (seen) continue;
            if (s[k] != '0') seen = true;
            else --power;
        }
    }
    if (!seen) return false;
    int64_t exp = 0;
    bool negative = false;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
        for (; k < s.size() && digit(s[k]); ++k)
            if (exp < 1000000000) exp = exp * 10 + (s[k] - '0');
    }
    return power + (negative ? -exp : exp) > 0;
}

template <typename T>
bool whole(std::string_view s, T& out) {
    const char* last = s.data() + s.size();
    auto r = std::from_chars(s.data(), last, out);
    return r.ec == std::errc() && r.ptr == last;
}

}  // namespace

JsonNumber ReadJsonNumber(std::string_view s) {
    JsonNumber n;
    const bool negative = !s.empty() && s[0] == '-';
    if (s.find_first_of(".eE") == std::string_view::npos) {
        if (negative && whole(s, n.i)) {
            n.kind = JsonNumber::Kind::Signed;
            return n;
        }
        if (!negative && whole(s, n.u)) {
            n.kind = JsonNumber::Kind::Unsigned;
            return n;
        }
    }
    const char* last = s.data() + s.size();
    auto r = std::from_chars(s.data(), last, n.d);
    if (r.ptr != last) return n;
    if (r.ec == std::errc::result_out_of_range) {
        if (tooLarge(s)) return n;
        n.d = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return n;
    }
    n.kind = JsonNumber::Kind::Double;
    return n;
}

}  // namespace pellwin::pbjson
