/*
 * Makes Ed25519 keys and signatures and SHA-256 digests with OpenSSL's EVP interface. Keys and
 * signatures travel as raw bytes in strings, and toHex turns bytes into text where text is needed.
 * Failures are reported as empty strings, so callers must test for empty before indexing or using
 * a result.
 */
#include "update_keys.h"

#include <openssl/evp.h>

#include <memory>

namespace fake_update {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// OpenSSL reads `length` as the buffer's room and writes back the bytes used; anything but 32
// counts as failure.
std::string rawKey(EVP_PKEY* key, bool isPrivate) {
    std::string out(32, '\0');
    size_t length = out.size();
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    const int ok = isPrivate ? EVP_PKEY_get_raw_private_key(key, data, &length)
                             : EVP_PKEY_get_raw_public_key(key, data, &length);
    return ok == 1 && length == 32 ? out : std::string();
}

}  // namespace

KeyPair makeKeyPair() {
    KeyPair pair;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    // The || chain stops at the first failure, so `made` is passed on only after key generation
    // succeeded.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1) return pair;
    Key key(made, EVP_PKEY_free);
    pair.privateKey = rawKey(key.get(), true);
    pair.publicKey = rawKey(key.get(), false);
    return pair;
}

// Ed25519 takes no separate digest, hence the null arguments, and signs the data in one call. A
// private key that is not 32 bytes gives no key object and so an empty result.
std::string sign(const std::string& privateKey, const std::string& data) {
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(privateKey.data()), privateKey.size()),
            EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string out(64, '\0');
    size_t length = out.size();
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
        length != 64)
        return std::string();
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up from turning into negative indexes: 0xAF gives
    // "af".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string sha256Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
    return toHex(std::string(reinterpret_cast<const char*>(digest), length));
}

}  // namespace fake_update
