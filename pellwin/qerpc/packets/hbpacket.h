// Heartbeat (message type 3, flag 8): a fixed header with an empty body.
#pragma once

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class HBPacket : public FramedPacket<PacketKind::Heartbeat> {
public:
    HBPacket() {
        MessageType = kTypeHeartbeat;
        Flag = kFlagPlain;
    }

    std::string Debug() const override;
    Result<Bytes> Pack() override;
    std::string String() const override;
    // Reads nothing: a body, if any, is ignored.
    Status Unpack(Reader&) override { return Ok(); }
};

}  // namespace pellwin::packets
