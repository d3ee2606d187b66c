// Unframed bytes of a connection switched to raw reading; no header at all.
#pragma once

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class RawPacket : public QEPacket {
public:
    static constexpr PacketKind kKind = PacketKind::Raw;

    long Len = 0;
    Bytes Payload;

    PacketKind Kind() const override { return kKind; }
    FixHeader* Header() override { return nullptr; }
    std::string Debug() const override;
    Result<Bytes> Pack() override { return Payload; }
    std::string String() const override;
    Status Unpack(Reader&) override { return Ok(); }
};

}  // namespace pellwin::packets
