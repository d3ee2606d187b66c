#include "iot/qorviotpb/localpacket.h"

#include "baselib/common/io.h"
#include "iot/qorviotpb/limits.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/varint.h"

namespace pellwin::qorviotpb {
namespace {

// The key is the 32 characters of the key text; the IV is characters 16 to
// 31. A text of another length is refused by the cipher.
Bytes keyBytes(const std::string& text) { return ToBytes(text); }
Bytes ivBytes(const std::string& text) { return ToBytes(text.size() >= 32 ? text.substr(16, 16) : std::string()); }

}  // namespace

Status LocalPacket::Encrypt(const std::string& keyText) {
    if (keyText.empty()) return Error("需要调用: SetAesKey()");
    if (!IPB) return Error("结构体: IPB(Iotpb) 没有赋值");
    auto plain = IPB->Pack();
    if (!plain) return plain.error();
    auto cipher = packets::Encrypt(EncType, keyBytes(keyText), ivBytes(keyText), plain.value());
    if (!cipher) return cipher.error();
    Cipher = std::move(cipher.value());
    return Ok();
}

Status LocalPacket::Decrypt(const std::string& keyText) {
    if (keyText.empty()) return Error("需要调用: SetAesKey()");
    if (Cipher.empty()) return Error("没有需要解密的数据");
    auto plain = packets::Decrypt(EncType, keyBytes(keyText), ivBytes(keyText), Cipher);
    if (!plain) return plain.error();
    if (!IPB) return Error("结构体: IPB(Iotpb) 没有赋值");
    return IPB->Unpack(plain.value());
}

Result<Bytes> LocalPacket::Pack(const std::string& keyText) {
    if (auto st = Encrypt(keyText); !st) return st.error();
    Bytes out;
    out.push_back(static_cast<uint8_t>(KeySelector << 7 | (Flag & 0x07) << 4 | (EncType & 0x0F)));
    packets::AppendVarint(out, Cipher.size());
    Append(out, Cipher);
    return out;
}

Status LocalPacket::Unpack(const Bytes& data, const Keys& keys) {
    BytesReader r(data);
    auto head = ReadByte(r);
    if (!head) return head.error();
    KeySelector = head.value() >> 7;
    Flag = head.value() >> 4 & 0x07;
    EncType = head.value() & 0x0F;

    // A malformed length reads as 0 and then finds no cipher.
    uint64_t length = packets::decodeVarint(r, kVarintBytes).value;
    if (length > 0 && r.remaining() == 0) return Error::Eof();
    // The length comes from the peer: a cipher the packet does not hold in
    // full is refused, not made up with zero bytes.
    if (length > r.remaining()) return Error::UnexpectedEof();
    Cipher.assign(data.begin() + static_cast<long>(r.position()),
                  data.begin() + static_cast<long>(r.position() + length));

    const std::string& key = KeySelector == kPrivateKeySelector ? keys.privateKey : keys.publicKey;
    if (key.empty()) return Error("需要调用: SetAesKey()");
    if (EncType == packets::kEncNone && !keys.acceptPlain)
        return Error("local packet: plain (type 0) packets are not accepted");
    return Decrypt(key);
}

}  // namespace pellwin::qorviotpb
