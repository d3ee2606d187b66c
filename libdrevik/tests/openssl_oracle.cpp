#include "openssl_oracle.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace drevik_test {

namespace {

const EVP_CIPHER* cipherFor(const std::string& mode, int bits) {
    if (mode == "ecb") return bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    if (mode == "cbc") return bits == 128 ? EVP_aes_128_cbc() : bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    if (mode == "ctr") return bits == 128 ? EVP_aes_128_ctr() : bits == 192 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
    if (mode == "ccm") return bits == 128 ? EVP_aes_128_ccm() : bits == 192 ? EVP_aes_192_ccm() : EVP_aes_256_ccm();
    throw std::invalid_argument(mode);
}

}  // namespace

Bytes opensslAes(const std::string& mode, int bits, const Bytes& key, const Bytes& iv, const Bytes& in,
                 bool encrypt, bool pkcs7) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipherFor(mode, bits), nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                      encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, pkcs7 ? 1 : 0);
    Bytes out(in.size() + 32);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

Bytes opensslSha1(const Bytes& data) {
    Bytes out(SHA_DIGEST_LENGTH);
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha1(), nullptr);
    return out;
}

Bytes opensslCcmEncrypt(int bits, const Bytes& key, const Bytes& nonce, const Bytes& assoc, const Bytes& payload,
                        size_t tagLen) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipherFor("ccm", bits), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_SET_TAG, static_cast<int>(tagLen), nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data());
    int n = 0;
    EVP_EncryptUpdate(ctx, nullptr, &n, nullptr, static_cast<int>(payload.size()));
    if (!assoc.empty()) EVP_EncryptUpdate(ctx, nullptr, &n, assoc.data(), static_cast<int>(assoc.size()));
    Bytes out(payload.size() + tagLen);
    n = 0;
    if (!payload.empty()) EVP_EncryptUpdate(ctx, out.data(), &n, payload.data(), static_cast<int>(payload.size()));
    int m = 0;
    EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_GET_TAG, static_cast<int>(tagLen), out.data() + payload.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

}  // namespace drevik_test
