#include "baselib/crypto/aes.h"

#include <openssl/evp.h>

#include <memory>

#include "ostrel/pkcs7.h"

namespace pellwin::crypto {
namespace {

constexpr size_t kBlock = 16;

enum class Mode { CBC, CFB };

const EVP_CIPHER* cipherFor(Mode mode, size_t keyLen) {
    switch (keyLen) {
    case 16: return mode == Mode::CBC ? EVP_aes_128_cbc() : EVP_aes_128_cfb128();
    case 24: return mode == Mode::CBC ? EVP_aes_192_cbc() : EVP_aes_192_cfb128();
    case 32: return mode == Mode::CBC ? EVP_aes_256_cbc() : EVP_aes_256_cfb128();
    default: return nullptr;
    }
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Runs the cipher over data without any padding of its own.
Result<Bytes> run(Mode mode, bool encrypt, const Bytes& data, const Bytes& key, const Bytes& iv) {
    const EVP_CIPHER* cipher = cipherFor(mode, key.size());
    if (!cipher) return Error::Format("aes: invalid key size %d", key.size());
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return Error("aes: out of memory");
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return Error("aes: cipher set-up failed");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(data.size() + kBlock);
    int n1 = 0, n2 = 0;
    if (!data.empty() &&
        EVP_CipherUpdate(ctx.get(), out.data(), &n1, data.data(), static_cast<int>(data.size())) != 1)
        return Error("aes: cipher failed");
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) return Error("aes: cipher failed");
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

}  // namespace

Bytes PKCS5Padding(const Bytes& data, size_t blockSize) {
    size_t n = blockSize - data.size() % blockSize;
    Bytes out;
    out.reserve(data.size() + n);
    out = data;
    out.insert(out.end(), n, static_cast<uint8_t>(n));
    return out;
}

Result<Bytes> AesCBCEncrypt(const Bytes& data, const Bytes& key, const Bytes& iv) {
    if (key.empty() || iv.empty()) return Error("AesCBCEncrypt, key or iv null");
    if (iv.size() < kBlock) return Error("AesCBCEncrypt, iv length error");
    return run(Mode::CBC, true, PKCS5Padding(data, kBlock), key, iv);
}

Result<Bytes> AesCBCEncryptNotPadd(const Bytes& data, const Bytes& key, const Bytes& iv) {
    if (key.empty() || iv.empty()) return Error("AesCBCEncryptNotPadd, key or iv null");
    if (iv.size() < kBlock) return Error("AesCBCEncryptNotPadd, iv length error");
    if (data.size() % kBlock != 0)
        return Error::Format("AesCBCEncryptNotPadd, data length: %d, 不是 %d的整数倍", data.size(), kBlock);
    return run(Mode::CBC, true, data, key, iv);
}

Result<Bytes> AesCBCDecrypt(const Bytes& data, const Bytes& key, const Bytes& iv) {
    if (key.empty() || iv.empty() || data.empty()) return Error("AesCBCDecrypt, crypted, key or iv null");
    if (iv.size() < kBlock) return Error("AesCBCDecrypt, iv length error");
    if (data.size() % kBlock != 0)
        return Error::Format("AesCBCDecrypt, data length: %d, 不是 %d的整数倍", data.size(), kBlock);
    auto plain = run(Mode::CBC, false, data, key, iv);
    if (!plain) return plain;
    Bytes& out = plain.value();
    // Every padding byte must hold the count 1..16, as in the camera libraries.
    const size_t n = ostrel::pkcs7PaddingLength(out.data(), out.size(), kBlock);
    if (n == 0) return Error::Format("AesCBCDecrypt, PKCS5Padding, Value: %d", out.back());
    out.resize(out.size() - n);
    return plain;
}

Result<Bytes> AesCBCDecryptNotPadd(const Bytes& data, const Bytes& key, const Bytes& iv) {
    if (key.empty() || iv.empty()) return Error("AesCBCDecryptNotPadd, key or iv null");
    if (iv.size() < kBlock) return Error("AesCBCDecryptNotPadd, iv length error");
    if (data.size() % kBlock != 0)
        return Error::Format("AesCBCDecryptNotPadd, data length: %d, 不是 %d的整数倍", data.size(), kBlock);
    return run(Mode::CBC, false, data, key, iv);
}

Result<Bytes> AesCFBEncrypt(const Bytes& data, const Bytes& key, const Bytes& iv) {
    if (key.empty() || iv.empty()) return Error("AesCFBEncrypt, key or iv null");
    if (iv.size() < kBlock) return Error("AesCFBEncrypt, iv length error");
    return run(Mode::CFB, true, data, key, iv);
}

Result<Bytes> AesCFBDecrypt(const Bytes& data, const Bytes& key, const Bytes& iv) {
    if (key.empty() || iv.empty()) return Error("AesCFBDecrypt, key or iv null");
    if (iv.size() < kBlock) return Error("AesCFBDecrypt, iv length error");
    return run(Mode::CFB, false, data, key, iv);
}

}  // namespace pellwin::crypto
