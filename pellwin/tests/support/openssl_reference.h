// What the agent's crypto tests compare against: random bytes and ciphers
// from OpenSSL called directly, not through the code under test.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstddef>
#include <string>

#include "baselib/common/bytes.h"

namespace pellwin::testsupport {

// An n of 0 gives an empty buffer and skips the generator.
inline Bytes RandomBytes(size_t n) {
    Bytes b(n);
    if (n) RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

// One EVP pass over data; `padding` switches EVP's own PKCS#7 padding.
inline Bytes EvpCipher(const EVP_CIPHER* cipher, bool encrypt, bool padding, const Bytes& key, const Bytes& iv,
                       const Bytes& data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // EVP takes no lengths for key and iv, so both must be as long as the cipher expects.
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // Padding can add up to a whole block: with 16-byte blocks, 16 bytes of data encrypt to 32.
    // The 32 spare bytes leave room for that.
    Bytes out(data.size() + 32);
    int a = 0, b = 0;
    EVP_CipherUpdate(ctx, out.data(), &a, data.data(), static_cast<int>(data.size()));
    // The final block goes right behind the a bytes already written, and b counts what it adds.
    EVP_CipherFinal_ex(ctx, out.data() + a, &b);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(a + b));
    return out;
}

// The result is the raw digest, not hex, so it may hold zero bytes.
inline std::string EvpDigest(const EVP_MD* md, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    return std::string(reinterpret_cast<const char*>(out), len);
}

inline std::string EvpHmac(const EVP_MD* md, const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         out, &len);
    return std::string(reinterpret_cast<const char*>(out), len);
}

inline std::string EvpBase64(const std::string& data) {
    // Four characters for each started group of three, plus the NUL that EVP_EncodeBlock appends:
    // 4 bytes give 4 * 2 + 1 = 9.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    // n leaves out the NUL, so this drops it.
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace pellwin::testsupport
