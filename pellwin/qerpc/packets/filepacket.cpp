#include "qerpc/packets/filepacket.h"

#include "baselib/common/format.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/varint.h"

namespace pellwin::packets {

void FilePacket::GetCryptoKey() {
    DerivePacketKey(Key, Sprintf(",FileID:%d-ZeoR-Offset:%d", FileID, Offset), Md5Byte, EnKey);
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
            auto enc = EncryptLeading(EncryptType, EnKey, iv, Payload, static_cast<size_t>(EncryptLength));
            if (!enc)
                return Error::Format("FilePacket.Pack, EncryptNotPadd(EncryptType: %d, EncryptLength: %d), %s",
                                     EncryptType, EncryptLength, enc.error());
            Payload = std::move(enc.value());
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
    return PackFrame({&VarHeader, &Payload});
}

Status FilePacket::Unpack(Reader& r) {
    VarHeader.clear();
    auto field = [&](int maxBytes) { return readVarintInto(r, maxBytes, VarHeader); };
    FileID = field(10);
    Offset = field(10);
    auto cipher = ReadByte(r);
    EncryptType = cipher.ok() ? cipher.value() : 0;
    if (cipher.ok()) VarHeader.push_back(EncryptType);
    EncryptLength = field(10);

    if (Status read = readPayload(r, Length, VarHeader.size(), "FilePacket", RAWPayload); !read) return read;

    if (RAWPayload.empty() || !AutoCrypt || EncryptType == kEncNone) {
        Payload = RAWPayload;
        return Ok();
    }
    if (RAWPayload.size() < EncryptLength)
        return Error::Format("RAWPayload.Len: %d limit EncLength: %d", RAWPayload.size(), EncryptLength);
    GetCryptoKey();
    Bytes iv(EnKey.begin(), EnKey.begin() + 16);
    if (EncryptLength != 0) {
        auto dec = DecryptLeading(EncryptType, EnKey, iv, RAWPayload, static_cast<size_t>(EncryptLength));
        if (!dec) return dec.error();
        Payload = std::move(dec.value());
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
