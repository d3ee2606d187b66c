// The pieces of the text exposition that both the families and their
// readers agree on: the content type, name rules, escapes and number texts.
#pragma once

#include <string>
#include <string_view>

namespace pellwin::prometheus {

inline constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

// [a-zA-Z_:][a-zA-Z0-9_:]*
bool ValidMetricName(std::string_view name);
// [a-zA-Z_][a-zA-Z0-9_]*, and not starting with "__" (kept for the scraper).
bool ValidLabelName(std::string_view name);
bool ValidUtf8(std::string_view text);

// HELP texts escape the backslash and the line feed.
std::string EscapeHelp(std::string_view text);
// Label values also escape the double quote.
std::string EscapeLabelValue(std::string_view text);
// Whole numbers without a fraction (up to 2^53), others in their shortest
// round-trip form; "NaN", "+Inf", "-Inf".
std::string FormatValue(double v);

}  // namespace pellwin::prometheus
