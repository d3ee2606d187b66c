// Whole texts to records and back; see record.h for the rules.
#pragma once

#include <string>
#include <string_view>

#include "jsonrecord/record.h"

namespace pellwin::jsonrecord {

// Deeper nesting than this is refused before any field is read.
constexpr int kMaxDepth = 64;

Status ParseText(std::string_view text, rapidjson::Document& doc);
// Two blanks per level, no prefix.
std::string Finish(rapidjson::StringBuffer& buf);

// Decodes the text into `out`, which keeps what the text leaves unset. On
// failure `out` may hold part of the text: callers that must not use a
// half-read record decode into a copy.
template <typename R>
Status Decode(std::string_view text, R& out) {
    rapidjson::Document doc;
    auto st = ParseText(text, doc);
    if (!st) return st;
    return Codec<R>::Decode(doc, out, "");
}

// The value as indented JSON (two blanks a level); zero fields left out.
template <typename T>
Result<std::string> EncodeIndented(const T& value) {
    rapidjson::StringBuffer buf;
    Writer w(buf);
    w.SetIndent(' ', 2);
    auto st = Codec<T>::Encode(value, w);
    if (!st) return st.error();
    return Finish(buf);
}

// A record with every one of its fields, zero or not.
template <typename R>
Result<std::string> EncodeAllFields(const R& value) {
    rapidjson::StringBuffer buf;
    Writer w(buf);
    w.SetIndent(' ', 2);
    auto st = Codec<R>::Encode(value, w, true);
    if (!st) return st.error();
    return Finish(buf);
}

}  // namespace pellwin::jsonrecord
