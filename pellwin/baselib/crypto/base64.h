// Standard Base64 with padding. Decoding is strict: no blanks, no missing
// or extra padding, no stray bits in the last group.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellwin::crypto {

std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace pellwin::crypto
