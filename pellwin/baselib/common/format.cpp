#include "baselib/common/format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace pellwin {

std::string HexEncode(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.resize(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        out[2 * i] = digits[b >> 4];
        out[2 * i + 1] = digits[b & 0x0F];
    }
    return out;
}

namespace fmtdetail {
namespace {

struct Directive {
    bool minus = false, plus = false, space = false, zero = false, sharp = false;
    int width = -1;
    char verb = 0;
};

const char* typeName(const FmtArg& a) {
    switch (a.type) {
    case FmtArg::Type::Int: return "int";
    case FmtArg::Type::Uint: return "uint";
    case FmtArg::Type::Float: return "float64";
    case FmtArg::Type::Bool: return "bool";
    case FmtArg::Type::Text: return "string";
    case FmtArg::Type::Bytes: return "[]uint8";
    case FmtArg::Type::IntList: return "[]int64";
    }
    return "?";
}

// Number of UTF-8 characters (lead bytes) in s.
size_t runeCount(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string unsignedText(uint64_t v, int base) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, base);
    return std::string(buf, r.ptr);
}

std::string floatText(double v) {
    // Shortest round-trip digits; exponent form below 1e-4 and from 1e21 up.
    if (v != v) return "NaN";
    if (v == __builtin_inf()) return "+Inf";
    if (v == -__builtin_inf()) return "-Inf";
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, sci.ptr);
    auto e = s.find('e');
    int exp = std::atoi(s.c_str() + e + 1);
    if (exp < -4 || exp >= 21) return s;
    auto fix = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, fix.ptr);
}

// Pads `body` to the width; `sign` stays in front of zero padding.
void pad(std::string& out, const Directive& sp, std::string sign, const std::string& body, bool numeric) {
    size_t len = sign.size() + runeCount(body);
    size_t want = sp.width > 0 ? static_cast<size_t>(sp.width) : 0;
    if (len >= want) {
        out += sign;
        out += body;
        return;
    }
    size_t fill = want - len;
    if (sp.minus) {
        out += sign;
        out += body;
        out.append(fill, ' ');
    } else if (sp.zero && numeric) {
        out += sign;
        out.append(fill, '0');
        out += body;
    } else {
        out.append(fill, ' ');
        out += sign;
        out += body;
    }
}

std::string plainValue(const FmtArg& a);

void formatInteger(std::string& out, const Directive& sp, bool negative, uint64_t magnitude) {
    std::string sign = negative ? "-" : (sp.plus ? "+" : (sp.space ? " " : ""));
    std::string body = unsignedText(magnitude, sp.verb == 'x' ? 16 : 10);
    if (sp.verb == 'x' && sp.sharp) sign += "0x";
    pad(out, sp, sign, body, true);
}

uint64_t magnitudeOf(int64_t v) {
    return v < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

std::string listText(const FmtArg& a) {
    std::string s = "[";
    for (size_t i = 0; a.list && i < a.list->size(); ++i) {
        if (i) s += ' ';
        int64_t v = (*a.list)[i];
        if (v < 0) s += '-';
        s += unsignedText(magnitudeOf(v), 10);
    }
    s += ']';
    return s;
}

std::string bytesAsList(std::string_view b) {
    std::string s = "[";
    for (size_t i = 0; i < b.size(); ++i) {
        if (i) s += ' ';
        s += unsignedText(static_cast<uint8_t>(b[i]), 10);
    }
    s += ']';
    return s;
}

std::string plainValue(const FmtArg& a) {
    switch (a.type) {
    case FmtArg::Type::Int: return (a.i < 0 ? "-" : "") + unsignedText(magnitudeOf(a.i), 10);
    case FmtArg::Type::Uint: return unsignedText(a.u, 10);
    case FmtArg::Type::Float: return floatText(a.f);
    case FmtArg::Type::Bool: return a.i ? "true" : "false";
    case FmtArg::Type::Text: return std::string(a.s);
    case FmtArg::Type::Bytes: return bytesAsList(a.s);
    case FmtArg::Type::IntList: return listText(a);
    }
    return {};
}

void badVerb(std::string& out, char verb, const FmtArg& a) {
    out += "%!";
    out += verb;
    out += '(';
    out += typeName(a);
    out += '=';
    out += plainValue(a);
    out += ')';
}

void formatOne(std::string& out, const Directive& sp, const FmtArg& a) {
    switch (sp.verb) {
    case 'd':
        if (a.type == FmtArg::Type::Int) return formatInteger(out, sp, a.i < 0, magnitudeOf(a.i));
        if (a.type == FmtArg::Type::Uint) return formatInteger(out, sp, false, a.u);
        if (a.type == FmtArg::Type::IntList) return pad(out, sp, "", listText(a), false);
        if (a.type == FmtArg::Type::Bytes) return pad(out, sp, "", bytesAsList(a.s), false);
        break;
    case 'x':
        if (a.type == FmtArg::Type::Int) return formatInteger(out, sp, a.i < 0, magnitudeOf(a.i));
        if (a.type == FmtArg::Type::Uint) return formatInteger(out, sp, false, a.u);
        if (a.type == FmtArg::Type::Text || a.type == FmtArg::Type::Bytes)
            return pad(out, sp, sp.sharp ? "0x" : "", HexEncode(a.s), false);
        break;
    case 's':
        if (a.type == FmtArg::Type::Text || a.type == FmtArg::Type::Bytes)
            return pad(out, sp, "", std::string(a.s), false);
        break;
    case 'v':
        if (a.type == FmtArg::Type::Int || a.type == FmtArg::Type::Uint) {
            Directive d = sp;
            d.verb = 'd';
            return formatOne(out, d, a);
        }
        return pad(out, sp, "", plainValue(a), false);
    default:
        break;
    }
    badVerb(out, sp.verb, a);
}

}  // namespace

std::string format(std::string_view fmt, const FmtArg* args, size_t count) {
    std::string out;
    out.reserve(fmt.size() + 16 * count);
    size_t next = 0;
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            size_t j = fmt.find('%', i);
            if (j == std::string_view::npos) j = fmt.size();
            out.append(fmt.substr(i, j - i));
            i = j;
            continue;
        }
        ++i;
        Directive sp;
        for (; i < fmt.size(); ++i) {
            char f = fmt[i];
            if (f == '-') sp.minus = true;
            else if (f == '+') sp.plus = true;
            else if (f == ' ') sp.space = true;
            else if (f == '0') sp.zero = true;
            else if (f == '#') sp.sharp = true;
            else break;
        }
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (fmt[i] - '0');
            if (sp.width > 1000000) sp.width = 1000000;
            ++i;
        }
        if (i >= fmt.size()) {
            out += "%!(NOVERB)";
            break;
        }
        sp.verb = fmt[i++];
        if (sp.verb == '%') {
            out += '%';
            continue;
        }
        if (next >= count) {
            out += "%!";
            out += sp.verb;
            out += "(MISSING)";
            continue;
        }
        formatOne(out, sp, args[next++]);
    }
    if (next < count) {
        out += "%!(EXTRA ";
        for (size_t k = next; k < count; ++k) {
            if (k > next) out += ", ";
            out += typeName(args[k]);
            out += '=';
            out += plainValue(args[k]);
        }
        out += ')';
    }
    return out;
}

}  // namespace fmtdetail
}  // namespace pellwin
