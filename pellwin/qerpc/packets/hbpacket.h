// Heartbeat (message type 3, flag 8): a fixed header with an empty body.
#pragma once

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class HBPacket : public QEPacket, public FixHeader {
public:
    static constexpr PacketKind kKind = PacketKind::Heartbeat;

    HBPacket() {
        MessageType = kTypeHeartbeat;
        Flag = kFlagPlain;
    }

    PacketKind Kind() const override { return kKind; }
    FixHeader* Header() override { return this; }
    std::string Debug() const override;
    Result<Bytes> Pack() override;
    std::string String() const override;
    // Reads nothing: a body, if any, is ignored.
    Status Unpack(Reader&) override { return Ok(); }
    using QEPacket::Write;
};

}  // namespace pellwin::packets
