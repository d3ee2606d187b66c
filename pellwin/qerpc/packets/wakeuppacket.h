// Wake-up probe (message type 2, flag 10): the two body bytes "QZ".
#pragma once

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class WakeupPacket : public QEPacket, public FixHeader {
public:
    static constexpr PacketKind kKind = PacketKind::Wakeup;

    WakeupPacket() {
        MessageType = kTypeWakeup;
        Flag = kFlagSource;
    }

    uint8_t VarHeaderByte = 'Q';
    uint8_t BodyByte = 'Z';

    PacketKind Kind() const override { return kKind; }
    FixHeader* Header() override { return this; }
    std::string Debug() const override;
    Result<Bytes> Pack() override;
    std::string String() const override;
    Status Unpack(Reader& r) override;
    using QEPacket::Write;
};

}  // namespace pellwin::packets
