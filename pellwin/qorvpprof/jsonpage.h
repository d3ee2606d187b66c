// JSON as the health pages write it: two-space indent, no prefix, and
// "<", ">", "&", U+2028 and U+2029 written as \u escapes inside strings.
#pragma once

#include <string>
#include <string_view>

#include "jsonrecord/jsonrecord.h"

namespace pellwin::qorvpprof {

// The escapes applied to JSON text.
std::string PageEscapes(std::string_view json);
// Compact JSON re-indented; the text unchanged when it does not parse.
std::string Reindent(std::string_view compact);

// A record of the pages with its zero fields left out.
template <typename R>
std::string PageJson(const R& record) {
    auto text = jsonrecord::EncodeIndented(record);
    return text ? PageEscapes(text.value()) : std::string();
}

}  // namespace pellwin::qorvpprof
