// The one way the agent's JSON readers parse a text into a document: the
// iterative reader (nothing recurses), valid UTF-8 only, nesting bounded,
// number literals read by ReadJsonNumber (64-bit integers stay exact).
#pragma once

#include <rapidjson/document.h>

#include <string_view>

#include "baselib/common/result.h"

namespace pellwin::pbjson {

// The reader's own words on failure: "json: <reason> at offset <n>", or
// "json: nesting deeper than <maxDepth>".
Status ParseJsonDocument(std::string_view json, rapidjson::Document& doc, int maxDepth);

// "null", "bool", "number", "string", "array" or "object", for error texts.
const char* JsonKindOf(const rapidjson::Value& v);

}  // namespace pellwin::pbjson
