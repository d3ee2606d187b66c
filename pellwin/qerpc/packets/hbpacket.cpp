#include "qerpc/packets/hbpacket.h"

#include "baselib/common/format.h"

namespace pellwin::packets {

Result<Bytes> HBPacket::Pack() {
    Length = 0;
    return FixHeader::Pack();
}

std::string HBPacket::String() const {
    return Sprintf("HBPacket, types: %d, flag: %d, length: %d", MessageType, Flag, Length);
}

std::string HBPacket::Debug() const { return Sprintf("HBPacket, Hex: %s", HexEncode(RawHeader)); }

}  // namespace pellwin::packets
