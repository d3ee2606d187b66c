// Heartbeat, wake-up, customer and raw packets.
#include "baselib/common/format.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/hbpacket.h"
#include "qerpc/packets/rawpacket.h"
#include "qerpc/packets/wakeuppacket.h"

namespace pellwin::packets {

Result<Bytes> HBPacket::Pack() {
    Length = 0;
    return FixHeader::Pack();
}

std::string HBPacket::String() const {
    return Sprintf("HBPacket, types: %d, flag: %d, length: %d", MessageType, Flag, Length);
}

std::string HBPacket::Debug() const { return Sprintf("HBPacket, Hex: %s", HexEncode(RawHeader)); }

Result<Bytes> WakeupPacket::Pack() {
    Length = 2;
    auto head = FixHeader::Pack();
    if (!head) return head;
    head.value().push_back(VarHeaderByte);
    head.value().push_back(BodyByte);
    return head;
}

Status WakeupPacket::Unpack(Reader& r) {
    auto b = ReadByte(r);
    VarHeaderByte = b.ok() ? b.value() : 0;
    if (VarHeaderByte != 'Q') return Error::Format("wakeup var header: %d(%d)", VarHeaderByte, 81);
    b = ReadByte(r);
    BodyByte = b.ok() ? b.value() : 0;
    if (BodyByte != 'Z') return Error::Format("wakeup body: %d(%d)", BodyByte, 90);
    return Ok();
}

std::string WakeupPacket::String() const {
    return Sprintf("WakeupPacket, types: %d, flag: %d, length: %d", MessageType, Flag, Length);
}

std::string WakeupPacket::Debug() const { return Sprintf("WakeupPacket, Hex: %s", HexEncode(RawHeader)); }

Result<Bytes> CustomerPacket::Pack() {
    Length = Payload.size();
    auto head = FixHeader::Pack();
    if (!head) return head;
    Append(head.value(), Payload);
    return head;
}

Status CustomerPacket::Unpack(Reader& r) {
    if (Length > kBodyLimit) return Error::Format("CustomerPacket.Pyaload length over: %d", kBodyLimit);
    auto body = ReadExact(r, Length, Length);
    if (!body) return body.error();
    Payload = std::move(body.value());
    return Ok();
}

std::string CustomerPacket::String() const {
    return Sprintf("CustomerPacket, types: %d, flag: %d, length: %d", MessageType, Flag, Length);
}

std::string CustomerPacket::Debug() const {
    return Sprintf("CustomerPacket, types: %d, flag: %d, length: %d,Payload: %d.", MessageType, Flag, Length,
                   Payload.size());
}

std::string RawPacket::String() const { return Sprintf("len: %d", Len); }

std::string RawPacket::Debug() const {
    size_t shown = Payload.size() < 7 ? Payload.size() : 6;
    return Sprintf("len: %d, hex: [%s]", Len,
                   HexEncode(std::string_view(reinterpret_cast<const char*>(Payload.data()), shown)));
}

}  // namespace pellwin::packets
