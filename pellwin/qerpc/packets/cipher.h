// Packet-level cipher entry points over the EncType table:
//   0 none, 1..3 AES-128/192/256-CBC, 4..6 AES-128/192/256-CFB.
// The key must be the 32-byte per-packet key (cut to 16, 24 or 32 bytes by
// the cipher) and the IV 16 or 32 bytes (its first 16 are used).
#pragma once

#include <cstdint>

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

}  // namespace pellwin::packets
