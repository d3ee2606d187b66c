// Pieces of the JSON form shared by the IoT records: the shortest text of a
// 32-bit float and strings repaired to valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellwin::qorviotpb {

// The shortest text that reads back as the same float: plain digits, or the
// exponent form ("1e-7", "1e+21") below 1e-6 and from 1e21. Nothing for NaN
// and the infinities, which JSON cannot carry.
std::optional<std::string> FloatText(float f);

// Valid UTF-8 copied, each invalid byte replaced with U+FFFD.
std::string RepairUtf8(std::string_view s);

}  // namespace pellwin::qorviotpb
