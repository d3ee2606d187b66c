// Wake-up probe (message type 2, flag 10): the two body bytes "QZ".
#pragma once

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class WakeupPacket : public FramedPacket<PacketKind::Wakeup> {
public:
    WakeupPacket() {
        MessageType = kTypeWakeup;
        Flag = kFlagSource;
    }

    uint8_t VarHeaderByte = 'Q';
    uint8_t BodyByte = 'Z';

    std::string Debug() const override;
    Result<Bytes> Pack() override;
    std::string String() const override;
    Status Unpack(Reader& r) override;
};

}  // namespace pellwin::packets
