#include "qerpc/packets/avpacket.h"

#include <algorithm>

#include "baselib/common/format.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/varint.h"

namespace pellwin::packets {

void AVPacket::GetCryptoKey() {
    DerivePacketKey(Key, Sprintf(",AVSeq:%d-TT:%d-AVChannel:%d", AVSeq, static_cast<int64_t>(Timestamp), AVChannel),
                    Md5Byte, EnKey);
}

Result<Bytes> AVPacket::Pack() {
    Bytes frame;
    Status st = PackInto(frame);
    if (!st) return st.error();
    return frame;
}

Status AVPacket::PackInto(Bytes& frame) {
    if (AVIFrame > 1) return Error::Format("AvIFrame not support: %d", AVIFrame);
    if (EncType > kEncAES256CFB) return Error::Format("crypt type not support: %d", EncType);
    if (AVChannel > kFieldLimit || AVSeq > kFieldLimit || EncLength > kFieldLimit)
        return Error::Format("AVChannel(%d),AVSeq(%d),EncLength(%d); Overflow(%d)", AVChannel, AVSeq, EncLength,
                             kFieldLimit);
    VarHeader.clear();
    VarHeader.push_back(static_cast<uint8_t>(AVIFrame << 7 | (AVFormat & 0x7F)));
    VarHeader.push_back(EncType);
    AppendVarint(VarHeader, AVChannel);
    AppendVarint(VarHeader, AVSeq);
    AppendVarint(VarHeader, Timestamp);
    AppendVarint(VarHeader, EncLength);

    bool withExt = Flag == kFlagExt || Flag == kFlagSource;
    ExtdataLength = 0;
    if (withExt) {
        if (Source == 0 || Source > 3) return Error::Format("source: %d, 值不合法(1-3)", Source);
        VarHeader.push_back(Source);
        if (Source == 2) {
            if (FileID == 0) return Error::Format("file_id: %d, 不能为0", FileID);
            AppendVarint(VarHeader, FileID);
        }
        if (Flag == kFlagSource) VarHeader.push_back(OffSet);
        if (!ExtData.empty() && AutoCrypt && EncType != kEncNone) {
            GetCryptoKey();
            auto enc = packets::Encrypt(EncType, EnKey, iv(), ExtData);
            if (!enc) return enc.error();
            ExtData = std::move(enc.value());
        }
        // The block as it travels; its length is what the header announces.
        ExtdataLength = ExtData.size();
        AppendVarint(VarHeader, ExtdataLength);
    }

    const bool encrypt = !Payload.empty() && AutoCrypt && EncType != kEncNone && EncLength != 0;
    if (encrypt) {
        if (EncLength % 16 != 0) return Error::Format("av.EncLength: %d, 必须是16的整数倍数据", EncLength);
        if (EncLength > Payload.size())
            return Error::Format("av.EncLength: %d, Payload(len): %d, 加密长度超过实际数据长度", EncLength,
                                 Payload.size());
        GetCryptoKey();
    }

    Length = VarHeader.size() + Payload.size() + ExtdataLength;
    if (Status st = PackFrameInto({&VarHeader, withExt ? &ExtData : nullptr, &Payload}, frame); !st) return st;
    if (!encrypt) return Ok();
    // The leading EncLength bytes are encrypted without padding, also when
    // they are the whole payload: the receiver decrypts exactly EncLength
    // bytes, so a padding block would stay behind in its payload.
    const size_t n = static_cast<size_t>(EncLength);
    uint8_t* head = frame.data() + (frame.size() - Payload.size());
    if (Status st = EncryptInPlace(EncType, EnKey, iv(), head, n); !st) {
        frame.clear();
        return Error::Format("AVPacket.Pack, EncryptNotPadd(EncType: %d, EncLength: %d), %s", EncType, EncLength,
                             st.error());
    }
    std::copy(head, head + n, Payload.begin());
    return Ok();
}

Status AVPacket::Unpack(Reader& r) {
    VarHeader.clear();
    auto frameByte = ReadByte(r);
    if (!frameByte) return frameByte.error();
    VarHeader.push_back(frameByte.value());
    AVIFrame = frameByte.value() >> 7;
    AVFormat = frameByte.value() & 0x7F;
    auto cipher = ReadByte(r);
    EncType = cipher.ok() ? cipher.value() : 0;
    if (cipher.ok()) VarHeader.push_back(EncType);

    auto field = [&](int maxBytes) { return readVarintInto(r, maxBytes, VarHeader); };
    AVChannel = field(4);
    AVSeq = field(4);
    Timestamp = field(10);
    EncLength = field(4);

    ExtdataLength = 0;
    if (Flag == kFlagExt || Flag == kFlagSource) {
        auto src = ReadByte(r);
        Source = src.ok() ? src.value() : 0;
        if (src.ok()) VarHeader.push_back(Source);
        if (Source == 2) FileID = field(10);
        if (Flag == kFlagSource) {
            auto off = ReadByte(r);
            OffSet = off.ok() ? off.value() : 0;
            if (off.ok()) VarHeader.push_back(OffSet);
        }
        ExtdataLength = field(4);
        uint64_t consumed = VarHeader.size();
        auto ext = ReadExact(r, ExtdataLength, Length > consumed ? Length - consumed : 0);
        if (!ext) return ext.error();
        ExtData = std::move(ext.value());
    }
    if (Status read = readPayload(r, Length, VarHeader.size() + ExtdataLength, "AVPacket", RAWPayload); !read)
        return read;
    if (RAWPayload.empty() || !AutoCrypt) {
        Payload = RAWPayload;
        return Ok();
    }
    // A cipher failure is reported; RAWPayload stays as received.
    return Decrypt();
}

Status AVPacket::Decrypt() {
    GetCryptoKey();
    if (EncLength != 0) {
        if (RAWPayload.size() < EncLength)
            return Error::Format("RAWPayload.Len: %d limit EncLength: %d", RAWPayload.size(), EncLength);
        auto dec = DecryptLeading(EncType, EnKey, iv(), RAWPayload, static_cast<size_t>(EncLength));
        if (!dec) return dec.error();
        Payload = std::move(dec.value());
    } else {
        Payload = RAWPayload;
    }
    if (!ExtData.empty()) {
        auto dec = packets::Decrypt(EncType, EnKey, iv(), ExtData);
        if (!dec) return Error::Format("AVPacket.Decrypt, ExtData: [%s], %s", FrameDump({}, ExtData), dec.error());
        ExtData = std::move(dec.value());
    }
    return Ok();
}

std::string AVPacket::String() const {
    return Sprintf("AVPacket, types: %d, flag: %d, length: %d", MessageType, Flag, Length);
}

std::string AVPacket::Debug() const {
    return Sprintf("AVPacket, types: %d, flag: %d, length: %d, payload: %d, keyFrame: %d, format: %d, seq: %d.",
                   MessageType, Flag, Length, Payload.size(), AVIFrame, AVFormat, AVSeq);
}

}  // namespace pellwin::packets
