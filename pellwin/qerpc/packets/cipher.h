// Packet-level cipher entry points over the EncType table:
//   0 none, 1..3 AES-128/192/256-CBC, 4..6 AES-128/192/256-CFB.
// The key must be the 32-byte per-packet key (cut to 16, 24 or 32 bytes by
// the cipher) and the IV 16 or 32 bytes (its first 16 are used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::packets {

constexpr uint8_t kEncNone = 0;
constexpr uint8_t kEncAES128CBC = 1;
constexpr uint8_t kEncAES192CBC = 2;
constexpr uint8_t kEncAES256CBC = 3;
constexpr uint8_t kEncAES128CFB = 4;
constexpr uint8_t kEncAES192CFB = 5;
constexpr uint8_t kEncAES256CFB = 6;

Result<Bytes> Encrypt(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data);
Result<Bytes> Decrypt(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data);
Result<Bytes> EncryptNotPadd(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data);
Result<Bytes> DecryptNotPadd(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data);

// The leading `n` bytes of data (n <= data.size()) through the unpadded
// cipher, the rest unchanged: how media and file payloads are partly
// encrypted.
Result<Bytes> EncryptLeading(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data, size_t n);
Result<Bytes> DecryptLeading(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data, size_t n);

// The same unpadded cipher over `n` bytes in place (CBC: n a multiple of
// 16). On failure the bytes may be partly changed.
Status EncryptInPlace(uint64_t encType, const Bytes& key, const Bytes& iv, uint8_t* data, size_t n);
Status DecryptInPlace(uint64_t encType, const Bytes& key, const Bytes& iv, uint8_t* data, size_t n);

// The per-packet key: md5Byte = key + suffix, enKey = the hex MD5 of md5Byte.
void DerivePacketKey(const Bytes& key, const std::string& suffix, Bytes& md5Byte, Bytes& enKey);

}  // namespace pellwin::packets
