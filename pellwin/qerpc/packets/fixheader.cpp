#include "qerpc/packets/fixheader.h"

#include "baselib/common/format.h"
#include "qerpc/packets/varint.h"

namespace pellwin::packets {

const char kPreHeader[2] = {'Q', 'p'};

Result<Bytes> FixHeader::Pack() {
    switch (MessageType) {
    case kTypeWakeup:
        if (Flag != kFlagSource) return Error::Format("flag: %d, not support in MessageType: %d", Flag, MessageType);
        break;
    case kTypeHeartbeat:
    case kTypeCustomer:
    case kTypeFile:
        if (Flag != kFlagPlain) return Error::Format("flag: %d, not support in MessageType: %d", Flag, MessageType);
        break;
    case kTypePBBin:
    case kTypePBJson:
        if (Flag != kFlagPlain && Flag != kFlagExt)
            return Error::Format("MessageType: %d(PBBIN/PBJSON), flag: %d, 不匹配", MessageType, Flag);
        break;
    case kTypeAV:
        if (Flag < kFlagPlain || Flag > kFlagSource)
            return Error::Format("MessageType: %d(AV), flag: %d, 不匹配", MessageType, Flag);
        break;
    default:
        return Error::Format("types: %d, not support", MessageType);
    }
    if (Length > kBodyLimit) return Error::Format("Length(%d) over %d", Length, kBodyLimit);
    RawHeader.clear();
    if (protoType == kProtoDatagram) RawHeader.insert(RawHeader.end(), kPreHeader, kPreHeader + 2);
    RawHeader.push_back(static_cast<uint8_t>(MessageType << 4 | Flag));
    AppendVarint(RawHeader, Length);
    return RawHeader;
}

Status FixHeader::Unpack(uint8_t firstByte, Reader& r) {
    RawHeader.push_back(firstByte);
    auto fb = checkFirstByte(firstByte);
    if (!fb) return fb.error();
    MessageType = fb.value().type;
    Flag = fb.value().flag;
    Varint len = decodeVarint(r, 4);
    Length = len.value;
    Append(RawHeader, len.raw);
    return Ok();
}

Status FixHeader::SetProtocol(int t) {
    if (t != kProtoStream && t != kProtoDatagram) return Error::Format("Protocol type: %d, not support", t);
    protoType = static_cast<uint8_t>(t);
    return Ok();
}

std::string FixHeader::String() const {
    return Sprintf("FixHeader, types: %d, flag: %d, length: %d", MessageType, Flag, Length);
}

std::string FixHeader::Debug() const {
    return Sprintf("FixHeader, types: %d, flag: %d, length: %d, Bytes: [%s].", MessageType, Flag, Length,
                   HexEncode(RawHeader));
}

Result<FirstByte> checkFirstByte(uint8_t b) {
    FirstByte fb{static_cast<uint8_t>(b >> 4), static_cast<uint8_t>(b & 0x0F)};
    if (fb.type < kTypeWakeup || fb.type > kTypeFile) return Error::Format("types: %d, not support, value: %2x", fb.type, b);
    bool ok = fb.flag == kFlagPlain || (fb.type == kTypeWakeup && fb.flag == kFlagSource) ||
              (fb.type == kTypeAV && (fb.flag == kFlagExt || fb.flag == kFlagSource)) ||
              ((fb.type == kTypePBBin || fb.type == kTypePBJson) && fb.flag == kFlagExt);
    if (!ok) return Error::Format("flag: %d, not support in types: %d, value: %2x", fb.flag, fb.type, b);
    return fb;
}

std::string FrameDump(const Bytes& rawHeader, const uint8_t* body, size_t bodyLen) {
    constexpr size_t kShown = 32;
    std::string out = HexEncode(rawHeader);
    out += HexEncode(std::string_view(reinterpret_cast<const char*>(body), bodyLen < kShown ? bodyLen : kShown));
    if (bodyLen > kShown) out += "…";
    return out;
}

}  // namespace pellwin::packets
