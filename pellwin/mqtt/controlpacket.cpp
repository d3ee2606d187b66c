#include "mqtt/controlpacket.h"

#include "baselib/common/format.h"
#include "qerpc/packets/fixheader.h"

namespace pellwin::mqtt {
namespace {

const char* const kNames[] = {"RESERVED", "CONNECT",  "CONNACK", "PUBLISH",     "PUBACK",   "PUBREC",
                              "PUBREL",   "PUBCOMP",  "SUBSCRIBE", "SUBACK",    "UNSUBSCRIBE", "UNSUBACK",
                              "PINGREQ",  "PINGRESP", "DISCONNECT", "RESERVED"};

Status checkFlags(uint8_t type, uint8_t flags) {
    switch (type) {
    case PUBLISH:
        if ((flags >> 1 & 3) == 3) return Error("mqtt: PUBLISH with QoS 3");
        return Ok();
    case PUBREL:
    case SUBSCRIBE:
    case UNSUBSCRIBE:
        if (flags != 2) return Error::Format("mqtt: flags %d not allowed for %s", flags, kNames[type]);
        return Ok();
    default:
        if (flags != 0) return Error::Format("mqtt: flags %d not allowed for %s", flags, kNames[type]);
        return Ok();
    }
}

Error midPacket(const Error& e) { return e.isEof() ? Error::UnexpectedEof() : e; }

}  // namespace

uint32_t MaxRemainingLength() { return static_cast<uint32_t>(packets::kBodyLimit); }

std::string ControlPacket::String() const {
    return Sprintf("%s: flags: %d, remaining length: %d", kNames[Type & 15], Flags, RemainingLength);
}

Result<ControlPacket> ReadPacket(Reader& r) {
    auto first = ReadByte(r);
    if (!first) return first.error();
    ControlPacket p;
    p.Type = first.value() >> 4;
    p.Flags = first.value() & 15;
    if (p.Type == 0 || p.Type == 15) return Error::Format("mqtt: reserved packet type %d", p.Type);
    auto st = checkFlags(p.Type, p.Flags);
    if (!st) return st.error();

    uint32_t length = 0;
    for (int i = 0;; ++i) {
        if (i == 4) return Error("mqtt: malformed remaining length");
        auto b = ReadByte(r);
        if (!b) return midPacket(b.error());
        length |= static_cast<uint32_t>(b.value() & 0x7f) << (7 * i);
        if (!(b.value() & 0x80)) break;
    }
    if (length > MaxRemainingLength())
        return Error::Format("mqtt: remaining length %d over %d", length, MaxRemainingLength());
    p.RemainingLength = length;
    p.Body.resize(length);
    st = ReadFull(r, p.Body.data(), length);
    if (!st) return midPacket(st.error());
    return p;
}

}  // namespace pellwin::mqtt
