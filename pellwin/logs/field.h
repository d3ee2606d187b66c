// Fields of a log entry: a key and a typed value.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "baselib/common/error.h"

namespace pellwin::logs {

// A field value given as JSON text (an object or array to embed as is).
struct Json {
    std::string text;
};

struct Field {
    enum class Type { String, Stringer, Int, Uint, Float, Bool, Error, Object, Duration };
    std::string key;
    Type type = Type::String;
    std::string str;  // String, Stringer, Error, Object, and the text of a Duration
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    bool b = false;
};

std::string DurationText(std::chrono::nanoseconds d);

namespace fielddetail {
template <typename T, typename = void>
struct HasString : std::false_type {};
template <typename T>
struct HasString<T, std::void_t<decltype(std::declval<const T&>().String())>> : std::true_type {};
}  // namespace fielddetail

// The field of a value: texts, numbers, bools, errors, durations, Json, and
// any type with a String() method (rendered as text).
template <typename T>
Field MakeField(std::string key, const T& v) {
    using U = std::decay_t<T>;
    Field f;
    f.key = std::move(key);
    if constexpr (std::is_same_v<U, bool>) {
        f.type = Field::Type::Bool;
        f.b = v;
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        f.type = Field::Type::Int;
        f.i = v;
    } else if constexpr (std::is_integral_v<U>) {
        f.type = Field::Type::Uint;
        f.u = v;
    } else if constexpr (std::is_enum_v<U>) {
        f.type = Field::Type::Int;
        f.i = static_cast<int64_t>(v);
    } else if constexpr (std::is_floating_point_v<U>) {
        f.type = Field::Type::Float;
        f.f = v;
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        f.type = Field::Type::String;
        f.str = std::string(std::string_view(v));
    } else if constexpr (std::is_same_v<U, pellwin::Error>) {
        f.type = Field::Type::Error;
        f.str = v.text();
    } else if constexpr (std::is_same_v<U, Json>) {
        f.type = Field::Type::Object;
        f.str = v.text;
    } else if constexpr (fielddetail::HasString<U>::value) {
        f.type = Field::Type::Stringer;
        f.str = v.String();
    } else {
        // Durations of any unit.
        f.type = Field::Type::Duration;
        f.str = DurationText(std::chrono::duration_cast<std::chrono::nanoseconds>(v));
    }
    return f;
}

}  // namespace pellwin::logs
