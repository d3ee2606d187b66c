#include "qerpc/packets/customerpacket.h"

#include "baselib/common/format.h"

namespace pellwin::packets {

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

}  // namespace pellwin::packets
