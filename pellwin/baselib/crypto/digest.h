// Digests and keyed digests over OpenSSL's EVP interface. The plain names
// return the raw digest bytes, the Hex forms lower-case hexadecimal.
#pragma once

#include <string>
#include <string_view>

namespace pellwin::crypto {

std::string SHA1(std::string_view data);
std::string SHA1Hex(std::string_view data);
std::string SHA256(std::string_view data);
std::string SHA256Hex(std::string_view data);
// Raw MD5 (the hexadecimal form is MD5() of md5.h).
std::string MD5Raw(std::string_view data);

std::string HmacSHA1(std::string_view key, std::string_view data);
std::string HmacSHA256(std::string_view key, std::string_view data);

}  // namespace pellwin::crypto
