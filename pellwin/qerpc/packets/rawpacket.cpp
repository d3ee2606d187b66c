#include "qerpc/packets/rawpacket.h"

#include "baselib/common/format.h"

namespace pellwin::packets {

std::string RawPacket::String() const { return Sprintf("len: %d", Len); }

std::string RawPacket::Debug() const {
    size_t shown = Payload.size() < 7 ? Payload.size() : 6;
    return Sprintf("len: %d, hex: [%s]", Len,
                   HexEncode(std::string_view(reinterpret_cast<const char*>(Payload.data()), shown)));
}

}  // namespace pellwin::packets
