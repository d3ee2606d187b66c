// JSON as the health pages write it: two-space indent, no prefix, and
// "<", ">", "&", U+2028 and U+2029 written as \u escapes inside strings.
#pragma once

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <string>
#include <string_view>

namespace pellwin::qorvpprof {

using PageWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// A writer with the pages' indent.
void IndentPage(PageWriter& w);
// The writer's text with the escapes applied.
std::string PageText(const rapidjson::StringBuffer& buf);
// Compact JSON re-indented; the text unchanged when it does not parse.
std::string Reindent(std::string_view compact);

}  // namespace pellwin::qorvpprof
