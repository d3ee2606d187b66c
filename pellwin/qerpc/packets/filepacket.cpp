#include "qerpc/packets/filepacket.h"

#include "baselib/common/format.h"
#include "baselib/crypto/md5.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/varint.h"

namespace pellwin::packets {

void FilePacket::GetCryptoKey() {
    Md5Byte = Key;
    Append(Md5Byte, Sprintf(",FileID:%d-ZeoR-Offset:%d", FileID, Offset));
    EnKey = ToBytes(crypto::MD5(Md5Byte));
}

Result<Bytes> FilePacket::Pack() {
    if (!Payload.empty() && AutoCrypt && EncryptType != kEncNone) {
        if (EncryptLength % 16 != 0)
            return Error::Format("fp.EncryptLength: %d, 必须是16的整数倍数据", EncryptLength);
        if (EncryptLength > Payload.size())
            return Error::Format("fp.EncryptLength: %d, Payload(len): %d, 加密长度超过实际数据长度", EncryptLength,
                                 Payload.size());
        GetCryptoKey();
        Bytes iv(EnKey.begin(), EnKey.begin() + 16);
        if (EncryptLength > 0 && EncryptLength < Payload.size()) {
            size_t n = static_cast<size_t>(EncryptLength);
            auto enc = EncryptNotPadd(EncryptType, EnKey, iv, Bytes(Payload.begin(), Payload.begin() + static_cast<long>(n)));
            if (!enc)
                return Error::Format("FilePacket.Pack, EncryptNotPadd(EncryptType: %d, EncryptLength: %d), %s",
                                     EncryptType, EncryptLength, enc.error());
            std::copy(enc.value().begin(), enc.value().end(), Payload.begin());
        } else {
            // The whole chunk, padded; length 0 in the header says so.
            auto enc = Encrypt(EncryptType, EnKey, iv, Payload);
            if (!enc) return enc.error();
            Payload = std::move(enc.value());
            EncryptLength = 0;
        }
    }
    VarHeader.clear();
    AppendVarint(VarHeader, FileID);
    AppendVarint(VarHeader, Offset);
    VarHeader.push_back(EncryptType);
    AppendVarint(VarHeader, EncryptLength);
    Length = VarHeader.size() + Payload.size();
    auto head = FixHeader::Pack();
    if (!head) return head.error();
    Bytes frame = std::move(head.value());
    frame.reserve(frame.size() + Length);
    Append(frame, VarHeader);
    Append(frame, Payload);
    return frame;
}

Status FilePacket::Unpack(Reader& r) {
    VarHeader.clear();
    auto field = [&](int maxBytes) {
        Varint v = decodeVarint(r, maxBytes);
        Append(VarHeader, v.raw);
        return v.value;
    };
    FileID = field(10);
    Offset = field(10);
    auto cipher = ReadByte(r);
    EncryptType = cipher.ok() ? cipher.value() : 0;
    if (cipher.ok()) VarHeader.push_back(EncryptType);
    EncryptLength = field(10);

    uint64_t payloadLen = Length - VarHeader.size();
    if (payloadLen > kBodyLimit) return Error::Format("FilePacket.Pyaload length over: %d", kBodyLimit);
    auto raw = ReadExact(r, payloadLen, payloadLen);
    if (!raw) return raw.error();
    RAWPayload = std::move(raw.value());

    if (RAWPayload.empty() || !AutoCrypt || EncryptType == kEncNone) {
        Payload = RAWPayload;
        return Ok();
    }
    if (RAWPayload.size() < EncryptLength)
        return Error::Format("RAWPayload.Len: %d limit EncLength: %d", RAWPayload.size(), EncryptLength);
    GetCryptoKey();
    Bytes iv(EnKey.begin(), EnKey.begin() + 16);
    if (EncryptLength != 0) {
        size_t n = static_cast<size_t>(EncryptLength);
        auto dec = DecryptNotPadd(EncryptType, EnKey, iv, Bytes(RAWPayload.begin(), RAWPayload.begin() + static_cast<long>(n)));
        if (!dec) return dec.error();
        Payload = std::move(dec.value());
        Payload.insert(Payload.end(), RAWPayload.begin() + static_cast<long>(n), RAWPayload.end());
    } else if (RAWPayload.size() > 16) {
        // A chunk that does not decrypt is reported; RAWPayload stays as received.
        auto dec = Decrypt(EncryptType, EnKey, iv, RAWPayload);
        if (!dec) return Error::Format("FilePacket.Unpack, Decrypt(EncryptType: %d), %s", EncryptType, dec.error());
        Payload = std::move(dec.value());
    } else {
        Payload = RAWPayload;
    }
    return Ok();
}

std::string FilePacket::String() const {
    return Sprintf("FilePacket, types: %d, flag: %d, length: %d", MessageType, Flag, Length);
}

std::string FilePacket::Debug() const {
    return Sprintf("FilePacket, types: %d, flag: %d, length: %d, fileid: %d, Offset: %d.", MessageType, Flag, Length,
                   FileID, Offset);
}

}  // namespace pellwin::packets
