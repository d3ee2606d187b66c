#pragma once
// Standard Base64 (with padding), as the agent writes payloads.
#include <optional>
#include <string>

namespace fake_http {

std::string base64Encode(const std::string& bytes);
// nullopt when the text is not valid Base64.
std::optional<std::string> base64Decode(const std::string& text);

}  // namespace fake_http
