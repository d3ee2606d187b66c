// A JSON text read into a small tree that keeps every number as its literal,
// so integer and float fields are converted exactly and a number is never
// mistaken for a string. Parsing is iterative with a nesting limit.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baselib/common/result.h"

namespace pellwin::qorviotpb {

struct JsonNode {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a number's literal or a string's value
    std::vector<JsonNode> items;
    std::vector<std::pair<std::string, JsonNode>> members;

    const char* kindName() const;
};

constexpr int kMaxJsonDepth = 64;

Result<JsonNode> ParseJson(std::string_view text);

}  // namespace pellwin::qorviotpb
