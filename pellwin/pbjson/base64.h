// Standard Base64 with padding, the form of bytes fields in the agent's
// JSON. Decoding is strict: no blanks, no missing or extra padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellwin::pbjson {

std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace pellwin::pbjson
