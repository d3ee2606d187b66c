// Opaque application data (message type 7, flag 8): the body is the payload.
#pragma once

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class CustomerPacket : public QEPacket, public FixHeader {
public:
    static constexpr PacketKind kKind = PacketKind::Customer;

    CustomerPacket() {
        MessageType = kTypeCustomer;
        Flag = kFlagPlain;
    }

    Bytes Payload;

    PacketKind Kind() const override { return kKind; }
    FixHeader* Header() override { return this; }
    std::string Debug() const override;
    Result<Bytes> Pack() override;
    std::string String() const override;
    Status Unpack(Reader& r) override;
    using QEPacket::Write;
};

}  // namespace pellwin::packets
