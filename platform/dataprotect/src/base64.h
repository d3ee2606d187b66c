#pragma once
// Standard Base64 with padding, as stored after the "dp1:" marker.
#include <string>
#include <string_view>

namespace ostrel::dataprotect::detail {

std::string base64Encode(std::string_view bytes);
// False for anything but canonical padded Base64 (no white space).
bool base64Decode(std::string_view text, std::string& bytes);

}  // namespace ostrel::dataprotect::detail
