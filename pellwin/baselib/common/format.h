// Printf-style formatting with the verbs the agent's texts use:
//   %d decimal, %s text, %v default form, %x lower-case hex, %% a percent sign,
//   with the flags '-', '0', '+', ' ', '#' and a width ("%2x", "%06d").
// Arguments are checked twice: a type with no conversion does not compile,
// and a verb that does not fit its argument (or a missing or extra argument)
// prints a visible marker such as "%!d(string=abc)" instead of guessing.
// Texts are UTF-8 bytes and pass through unchanged; widths count characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pellwin {

// One formatted argument, already converted to one of a few shapes.
struct FmtArg {
    enum class Type { Int, Uint, Float, Bool, Text, Bytes, IntList };
    Type type = Type::Int;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string_view s;                  // Text and Bytes (viewed, not owned)
    const std::vector<int64_t>* list = nullptr;

    static FmtArg text(std::string_view v) {
        FmtArg a;
        a.type = Type::Text;
        a.s = v;
        return a;
    }
    static FmtArg bytes(const uint8_t* p, size_t n) {
        FmtArg a;
        a.type = Type::Bytes;
        a.s = std::string_view(reinterpret_cast<const char*>(p), n);
        return a;
    }
};

// Conversions found by argument-dependent lookup; other modules add their own
// (for example Error) next to their types.
inline FmtArg toFmtArg(std::string_view v) { return FmtArg::text(v); }
inline FmtArg toFmtArg(const std::string& v) { return FmtArg::text(v); }
inline FmtArg toFmtArg(const char* v) { return FmtArg::text(v ? std::string_view(v) : std::string_view()); }
inline FmtArg toFmtArg(const std::vector<uint8_t>& v) { return FmtArg::bytes(v.data(), v.size()); }
inline FmtArg toFmtArg(const std::vector<int64_t>& v) {
    FmtArg a;
    a.type = FmtArg::Type::IntList;
    a.list = &v;
    return a;
}

namespace fmtdetail {

template <typename T>
FmtArg makeArg(const T& v) {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        FmtArg a;
        a.type = FmtArg::Type::Bool;
        a.i = v ? 1 : 0;
        return a;
    } else if constexpr (std::is_enum_v<U>) {
        return makeArg(static_cast<std::underlying_type_t<U>>(v));
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        FmtArg a;
        a.type = FmtArg::Type::Int;
        a.i = static_cast<int64_t>(v);
        return a;
    } else if constexpr (std::is_integral_v<U>) {
        FmtArg a;
        a.type = FmtArg::Type::Uint;
        a.u = static_cast<uint64_t>(v);
        return a;
    } else if constexpr (std::is_floating_point_v<U>) {
        FmtArg a;
        a.type = FmtArg::Type::Float;
        a.f = static_cast<double>(v);
        return a;
    } else {
        return toFmtArg(v);  // no conversion for this type: a compile error here
    }
}

std::string format(std::string_view fmt, const FmtArg* args, size_t count);

}  // namespace fmtdetail

template <typename... Args>
std::string Sprintf(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return fmtdetail::format(fmt, nullptr, 0);
    } else {
        const FmtArg converted[] = {fmtdetail::makeArg(args)...};
        return fmtdetail::format(fmt, converted, sizeof...(Args));
    }
}

// Lower-case hex of bytes, two characters a byte.
std::string HexEncode(std::string_view bytes);
inline std::string HexEncode(const std::vector<uint8_t>& bytes) {
    return HexEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace pellwin
