// AES in CBC mode (PKCS#5 padding or none) and in 128-bit cipher feedback
// mode. The key length chooses AES-128, -192 or -256; the IV is the first 16
// bytes of `iv`. Every function returns a new buffer.
#pragma once

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::crypto {

Result<Bytes> AesCBCEncrypt(const Bytes& data, const Bytes& key, const Bytes& iv);
Result<Bytes> AesCBCEncryptNotPadd(const Bytes& data, const Bytes& key, const Bytes& iv);
Result<Bytes> AesCBCDecrypt(const Bytes& data, const Bytes& key, const Bytes& iv);
Result<Bytes> AesCBCDecryptNotPadd(const Bytes& data, const Bytes& key, const Bytes& iv);
Result<Bytes> AesCFBEncrypt(const Bytes& data, const Bytes& key, const Bytes& iv);
Result<Bytes> AesCFBDecrypt(const Bytes& data, const Bytes& key, const Bytes& iv);

// Appends n = blockSize - len % blockSize bytes of value n (1..blockSize).
Bytes PKCS5Padding(const Bytes& data, size_t blockSize);

}  // namespace pellwin::crypto
