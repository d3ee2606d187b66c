// Opaque application data (message type 7, flag 8): the body is the payload.
#pragma once

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class CustomerPacket : public FramedPacket<PacketKind::Customer> {
public:
    CustomerPacket() {
        MessageType = kTypeCustomer;
        Flag = kFlagPlain;
    }

    Bytes Payload;

    std::string Debug() const override;
    Result<Bytes> Pack() override;
    std::string String() const override;
    Status Unpack(Reader& r) override;
};

}  // namespace pellwin::packets
