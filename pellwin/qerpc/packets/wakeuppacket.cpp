#include "qerpc/packets/wakeuppacket.h"

#include "baselib/common/format.h"

namespace pellwin::packets {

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

}  // namespace pellwin::packets
