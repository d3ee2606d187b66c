// Records read from and written as JSON through a small field table per
// record type, the way the agent's configuration files are read:
//  - keys are matched without regard to letter case, an exact match winning;
//  - keys that name no field are ignored, a missing key leaves the field as it
//    is, null leaves it too;
//  - a value of the wrong type or range fails the whole decode with
//    "json: cannot unmarshal <kind> into field <Record.path> of type <type>";
//  - 64-bit integers are exact; a fraction never fits an integer field;
//  - written back, fields holding their zero value are left out.
// A record type R describes itself with `static const Table<R>& Fields()`,
// listing F("key", &R::member) in field order.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "baselib/common/result.h"

namespace pellwin::jsonrecord {

using Value = rapidjson::Value;
using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// A member kept as the JSON text it was given (compact), written back as is.
struct RawJson {
    std::string text;
    bool operator==(const RawJson& o) const { return text == o.text; }
};

// The error texts, shared by every codec.
Error TypeError(const Value& v, const std::string& where, const char* type);
const char* KindOf(const Value& v);
bool KeyEquals(const char* a, const char* b, bool foldCase);
Status WriteRaw(const RawJson& raw, Writer& w);
Status ReadRaw(const Value& v, RawJson& out);

template <typename R>
struct Field {
    const char* key;
    std::function<Status(const Value&, R&, const std::string& where)> decode;
    std::function<bool(const R&)> isZero;
    std::function<Status(const R&, Writer&)> encode;
};

template <typename R>
struct Table {
    const char* name;  // used in error texts
    std::vector<Field<R>> fields;
};

template <typename T, typename = void>
struct IsRecord : std::false_type {};
template <typename T>
struct IsRecord<T, std::void_t<decltype(T::Fields())>> : std::true_type {};

template <typename T, typename = void>
struct Codec;

template <typename T>
struct IntCodec {
    static const char* TypeName() {
        if constexpr (std::is_same_v<T, int8_t>) return "int8";
        else if constexpr (std::is_same_v<T, int16_t>) return "int16";
        else if constexpr (std::is_same_v<T, int32_t>) return "int32";
        else if constexpr (std::is_same_v<T, int64_t>) return "int64";
        else if constexpr (std::is_same_v<T, uint8_t>) return "uint8";
        else if constexpr (std::is_same_v<T, uint16_t>) return "uint16";
        else if constexpr (std::is_same_v<T, uint32_t>) return "uint32";
        else return "uint64";
    }
    static Status Decode(const Value& v, T& out, const std::string& where) {
        if (v.IsInt64()) {
            const int64_t i = v.GetInt64();
            if constexpr (std::is_signed_v<T>) {
                if (i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max()) {
                    out = static_cast<T>(i);
                    return Ok();
                }
            } else {
                if (i >= 0 && static_cast<uint64_t>(i) <= std::numeric_limits<T>::max()) {
                    out = static_cast<T>(i);
                    return Ok();
                }
            }
        } else if (v.IsUint64() && !std::is_signed_v<T>) {
            if (v.GetUint64() <= std::numeric_limits<T>::max()) {
                out = static_cast<T>(v.GetUint64());
                return Ok();
            }
        }
        return TypeError(v, where, TypeName());
    }
    static bool IsZero(const T& v) { return v == 0; }
    static Status Encode(const T& v, Writer& w) {
        if constexpr (std::is_signed_v<T>) w.Int64(v);
        else w.Uint64(v);
        return Ok();
    }
};

template <typename T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : IntCodec<T> {};

template <>
struct Codec<bool> {
    static Status Decode(const Value& v, bool& out, const std::string& where) {
        if (!v.IsBool()) return TypeError(v, where, "bool");
        out = v.GetBool();
        return Ok();
    }
    static bool IsZero(bool v) { return !v; }
    static Status Encode(bool v, Writer& w) {
        w.Bool(v);
        return Ok();
    }
};

template <>
struct Codec<std::string> {
    static Status Decode(const Value& v, std::string& out, const std::string& where) {
        if (!v.IsString()) return TypeError(v, where, "string");
        out.assign(v.GetString(), v.GetStringLength());
        return Ok();
    }
    static bool IsZero(const std::string& v) { return v.empty(); }
    static Status Encode(const std::string& v, Writer& w) {
        w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
        return Ok();
    }
};

template <>
struct Codec<RawJson> {
    static Status Decode(const Value& v, RawJson& out, const std::string&) { return ReadRaw(v, out); }
    static bool IsZero(const RawJson& v) { return v.text.empty(); }
    static Status Encode(const RawJson& v, Writer& w) { return WriteRaw(v, w); }
};

template <typename T>
struct Codec<std::vector<T>> {
    static Status Decode(const Value& v, std::vector<T>& out, const std::string& where) {
        if (!v.IsArray()) return TypeError(v, where, "array");
        std::vector<T> items;
        items.reserve(v.Size());
        for (const auto& e : v.GetArray()) {
            T item{};
            if (e.IsNull()) {
                items.push_back(std::move(item));
                continue;
            }
            auto st = Codec<T>::Decode(e, item, where);
            if (!st) return st;
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return Ok();
    }
    static bool IsZero(const std::vector<T>& v) { return v.empty(); }
    static Status Encode(const std::vector<T>& v, Writer& w) {
        w.StartArray();
        for (const auto& e : v) {
            auto st = Codec<T>::Encode(e, w);
            if (!st) return st;
        }
        w.EndArray();
        return Ok();
    }
};

template <typename T>
struct Codec<std::optional<T>> {
    static Status Decode(const Value& v, std::optional<T>& out, const std::string& where) {
        if (!out) out.emplace();
        return Codec<T>::Decode(v, *out, where);
    }
    static bool IsZero(const std::optional<T>& v) { return !v.has_value(); }
    static Status Encode(const std::optional<T>& v, Writer& w) {
        if (!v) {
            w.Null();
            return Ok();
        }
        return Codec<T>::Encode(*v, w);
    }
};

template <typename R>
struct Codec<R, std::enable_if_t<IsRecord<R>::value>> {
    // `where` is the path so far ("" at the top, where the record's name
    // starts it).
    static Status Decode(const Value& v, R& out, const std::string& where) {
        const Table<R>& t = R::Fields();
        if (!v.IsObject()) return TypeError(v, where.empty() ? std::string() : where, t.name);
        const std::string prefix = where.empty() ? std::string(t.name) : where;
        for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
            const char* key = m->name.GetString();
            const Field<R>* hit = nullptr;
            for (const auto& f : t.fields)
                if (KeyEquals(f.key, key, false)) {
                    hit = &f;
                    break;
                }
            if (!hit)
                for (const auto& f : t.fields)
                    if (KeyEquals(f.key, key, true)) {
                        hit = &f;
                        break;
                    }
            if (!hit || m->value.IsNull()) continue;
            auto st = hit->decode(m->value, out, prefix + "." + hit->key);
            if (!st) return st;
        }
        return Ok();
    }
    static bool IsZero(const R& r) {
        for (const auto& f : R::Fields().fields)
            if (!f.isZero(r)) return false;
        return true;
    }
    // keepZero writes every field of this record (not of records under it).
    static Status Encode(const R& r, Writer& w, bool keepZero = false) {
        w.StartObject();
        for (const auto& f : R::Fields().fields) {
            if (!keepZero && f.isZero(r)) continue;
            w.Key(f.key);
            auto st = f.encode(r, w);
            if (!st) return st;
        }
        w.EndObject();
        return Ok();
    }
};

// One field of record R: its key and member.
template <typename R, typename T>
Field<R> F(const char* key, T R::*member) {
    return Field<R>{
        key,
        [member](const Value& v, R& r, const std::string& where) { return Codec<T>::Decode(v, r.*member, where); },
        [member](const R& r) { return Codec<T>::IsZero(r.*member); },
        [member](const R& r, Writer& w) { return Codec<T>::Encode(r.*member, w); },
    };
}

}  // namespace pellwin::jsonrecord
