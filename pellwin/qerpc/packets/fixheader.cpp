#include "qerpc/packets/fixheader.h"

#include "baselib/common/format.h"
#include "qerpc/packets/varint.h"

namespace pellwin::packets {

const char kPreHeader[2] = {'Q', 'p'};

namespace {

constexpr uint16_t flagBit(uint8_t flag) { return static_cast<uint16_t>(1u << flag); }

}  // namespace

const TypeRule* FindTypeRule(uint8_t type) {
    // One row per message type: the flags the readers take and those a
    // packer may send. They differ for the wake-up probe only.
    static constexpr TypeRule kRules[] = {
        {kTypeWakeup, flagBit(kFlagSource) | flagBit(kFlagPlain), flagBit(kFlagSource), PackRefusal::FlagOfType},
        {kTypeHeartbeat, flagBit(kFlagPlain), flagBit(kFlagPlain), PackRefusal::FlagOfType},
        {kTypePBBin, flagBit(kFlagPlain) | flagBit(kFlagExt), flagBit(kFlagPlain) | flagBit(kFlagExt),
         PackRefusal::CommandMismatch},
        {kTypePBJson, flagBit(kFlagPlain) | flagBit(kFlagExt), flagBit(kFlagPlain) | flagBit(kFlagExt),
         PackRefusal::CommandMismatch},
        {kTypeAV, flagBit(kFlagPlain) | flagBit(kFlagExt) | flagBit(kFlagSource),
         flagBit(kFlagPlain) | flagBit(kFlagExt) | flagBit(kFlagSource), PackRefusal::AVMismatch},
        {kTypeCustomer, flagBit(kFlagPlain), flagBit(kFlagPlain), PackRefusal::FlagOfType},
        {kTypeFile, flagBit(kFlagPlain), flagBit(kFlagPlain), PackRefusal::FlagOfType},
    };
    for (const TypeRule& rule : kRules)
        if (rule.type == type) return &rule;
    return nullptr;
}

bool TypeRule::reads(uint8_t flag) const { return flag < 16 && (readFlags & flagBit(flag)) != 0; }

bool TypeRule::packs(uint8_t flag) const { return flag < 16 && (packFlags & flagBit(flag)) != 0; }

Result<Bytes> FixHeader::Pack() {
    const TypeRule* rule = FindTypeRule(MessageType);
    if (rule == nullptr) return Error::Format("types: %d, not support", MessageType);
    if (!rule->packs(Flag)) {
        switch (rule->refusal) {
        case PackRefusal::FlagOfType:
            return Error::Format("flag: %d, not support in MessageType: %d", Flag, MessageType);
        case PackRefusal::CommandMismatch:
            return Error::Format("MessageType: %d(PBBIN/PBJSON), flag: %d, 不匹配", MessageType, Flag);
        case PackRefusal::AVMismatch:
            return Error::Format("MessageType: %d(AV), flag: %d, 不匹配", MessageType, Flag);
        }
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
    const TypeRule* rule = FindTypeRule(fb.type);
    if (rule == nullptr) return Error::Format("types: %d, not support, value: %2x", fb.type, b);
    if (!rule->reads(fb.flag)) return Error::Format("flag: %d, not support in types: %d, value: %2x", fb.flag, fb.type, b);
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
