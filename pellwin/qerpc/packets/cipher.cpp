#include "qerpc/packets/cipher.h"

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

using CipherFn = Result<Bytes> (*)(uint64_t, const Bytes&, const Bytes&, const Bytes&);

Result<Bytes> leading(CipherFn fn, uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data,
                      size_t n) {
    const auto cut = data.begin() + static_cast<long>(n);
    auto head = fn(encType, key, iv, Bytes(data.begin(), cut));
    if (!head) return head;
    Bytes out = std::move(head.value());
    out.insert(out.end(), cut, data.end());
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
    return leading(EncryptNotPadd, encType, key, iv, data, n);
}

Result<Bytes> DecryptLeading(uint64_t encType, const Bytes& key, const Bytes& iv, const Bytes& data, size_t n) {
    return leading(DecryptNotPadd, encType, key, iv, data, n);
}

void DerivePacketKey(const Bytes& key, const std::string& suffix, Bytes& md5Byte, Bytes& enKey) {
    md5Byte = key;
    Append(md5Byte, suffix);
    enKey = ToBytes(crypto::MD5(md5Byte));
}

}  // namespace pellwin::packets
