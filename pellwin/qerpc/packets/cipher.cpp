#include "qerpc/packets/cipher.h"

#include <openssl/evp.h>

#include <memory>

#include "baselib/crypto/aes.h"
#include "baselib/crypto/md5.h"

namespace pellwin::packets {
namespace {

using AesFn = Result<Bytes> (*)(const Bytes&, const Bytes&, const Bytes&);

struct Entry {
    AesFn cbc;
    AesFn cfb;
};

Result<Bytes> dispatch(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data, Entry fns) {
    if (key.size() != 32 || (iv.size() != 16 && iv.size() != 32)) return Error("key, iv length not match");
    switch (encType) {
    case kEncNone: return data;
    case kEncAES128CBC: return fns.cbc(data, Bytes(key.begin(), key.begin() + 16), iv);
    case kEncAES192CBC: return fns.cbc(data, Bytes(key.begin(), key.begin() + 24), iv);
    case kEncAES256CBC: return fns.cbc(data, key, iv);
    case kEncAES128CFB: return fns.cfb(data, Bytes(key.begin(), key.begin() + 16), iv);
    case kEncAES192CFB: return fns.cfb(data, Bytes(key.begin(), key.begin() + 24), iv);
    case kEncAES256CFB: return fns.cfb(data, key, iv);
    default: return Error::Format("not support EncType: %d", encType);
    }
}

const EVP_CIPHER* evpCipherOf(uint64_t encType) {
    switch (encType) {
    case kEncAES128CBC: return EVP_aes_128_cbc();
    case kEncAES192CBC: return EVP_aes_192_cbc();
    case kEncAES256CBC: return EVP_aes_256_cbc();
    case kEncAES128CFB: return EVP_aes_128_cfb128();
    case kEncAES192CFB: return EVP_aes_192_cfb128();
    case kEncAES256CFB: return EVP_aes_256_cfb128();
    default: return nullptr;
    }
}

bool isCbc(uint64_t encType) { return encType >= kEncAES128CBC && encType <= kEncAES256CBC; }

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// One context per thread, set up anew for every packet: a context made and
// freed per packet costs more than the 16 bytes most packets encrypt.
EVP_CIPHER_CTX* threadContext() {
    thread_local std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    return ctx.get();
}

// The error texts are those of the buffer-returning ciphers above.
Status inPlace(bool encrypt, uint64_t encType, const Bytes& key, const Bytes& iv, uint8_t* data, size_t n) {
    if (key.size() != 32 || (iv.size() != 16 && iv.size() != 32)) return Error("key, iv length not match");
    if (encType == kEncNone) return Ok();
    const EVP_CIPHER* cipher = evpCipherOf(encType);
    if (!cipher) return Error::Format("not support EncType: %d", encType);
    if (isCbc(encType) && n % 16 != 0)
        return Error::Format(encrypt ? "AesCBCEncryptNotPadd, data length: %d, 不是 %d的整数倍"
                                     : "AesCBCDecryptNotPadd, data length: %d, 不是 %d的整数倍",
                             n, 16);
    if (n == 0) return Ok();
    if (n > static_cast<size_t>(INT32_MAX)) return Error("aes: cipher failed");
    EVP_CIPHER_CTX* ctx = threadContext();
    if (!ctx) return Error("aes: out of memory");
    // The key is cut to the cipher's length; the IV is its first 16 bytes.
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return Error("aes: cipher set-up failed");
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int out = 0;
    if (EVP_CipherUpdate(ctx, data, &out, data, static_cast<int>(n)) != 1 || static_cast<size_t>(out) != n)
        return Error("aes: cipher failed");
    return Ok();
}

// One copy of the data, its head then run through the cipher where it lies.
Result<Bytes> leading(bool encrypt, uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data,
                      size_t n) {
    if (n > data.size()) return Error::Format("leading length %d over data length %d", n, data.size());
    Bytes out(data);
    Status st = inPlace(encrypt, encType, key, iv, out.data(), n);
    if (!st) return st.error();
    return out;
}

}  // namespace

Result<Bytes> Encrypt(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data) {
    return dispatch(encType, key, iv, data, {crypto::AesCBCEncrypt, crypto::AesCFBEncrypt});
}

Result<Bytes> Decrypt(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data) {
    return dispatch(encType, key, iv, data, {crypto::AesCBCDecrypt, crypto::AesCFBDecrypt});
}

Result<Bytes> EncryptNotPadd(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data) {
    return dispatch(encType, key, iv, data, {crypto::AesCBCEncryptNotPadd, crypto::AesCFBEncrypt});
}

Result<Bytes> DecryptNotPadd(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data) {
    return dispatch(encType, key, iv, data, {crypto::AesCBCDecryptNotPadd, crypto::AesCFBDecrypt});
}

Result<Bytes> EncryptLeading(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data, size_t n) {
    return leading(true, encType, key, iv, data, n);
}

Result<Bytes> DecryptLeading(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data, size_t n) {
    return leading(false, encType, key, iv, data, n);
}

Status EncryptInPlace(uint64_t encType, const Bytes& key, const Bytes& iv, uint8_t* data, size_t n) {
    return inPlace(true, encType, key, iv, data, n);
}

Status DecryptInPlace(uint64_t encType, const Bytes& key, const Bytes& iv, uint8_t* data, size_t n) {
    return inPlace(false, encType, key, iv, data, n);
}

void DerivePacketKey(const Bytes& key, const std::string& suffix, Bytes& md5Byte, Bytes& enKey) {
    md5Byte = key;
    Append(md5Byte, suffix);
    enKey = ToBytes(crypto::MD5(md5Byte));
}

}  // namespace pellwin::packets
