#pragma once
// OpenSSL as the reference the library's ciphers are checked against.
#include <cstdint>
#include <string>
#include <vector>

namespace drevik_test {

using Bytes = std::vector<uint8_t>;

// mode "ecb", "cbc" or "ctr"; bits 128, 192 or 256. No padding unless asked.
Bytes opensslAes(const std::string& mode, int bits, const Bytes& key, const Bytes& iv, const Bytes& in,
                 bool encrypt, bool pkcs7 = false);

Bytes opensslSha1(const Bytes& data);

// CCM: ciphertext followed by the tag.
Bytes opensslCcmEncrypt(int bits, const Bytes& key, const Bytes& nonce, const Bytes& assoc, const Bytes& payload,
                        size_t tagLen);

}  // namespace drevik_test
