// MQTT 3.1.1 control packets as the agent's MQTT listeners read them: the
// fixed header (type, the flags each type allows, the remaining length in at
// most four bytes) and the body, unparsed.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/io.h"
#include "baselib/common/result.h"

namespace pellwin::mqtt {

enum PacketType : uint8_t {
    CONNECT = 1,
    CONNACK = 2,
    PUBLISH = 3,
    PUBACK = 4,
    PUBREC = 5,
    PUBREL = 6,
    PUBCOMP = 7,
    SUBSCRIBE = 8,
    SUBACK = 9,
    UNSUBSCRIBE = 10,
    UNSUBACK = 11,
    PINGREQ = 12,
    PINGRESP = 13,
    DISCONNECT = 14,
};

struct ControlPacket {
    uint8_t Type = 0;
    uint8_t Flags = 0;
    uint32_t RemainingLength = 0;
    Bytes Body;

    std::string String() const;
};

// Body sizes above this are refused, as qerpc frames above it are.
uint32_t MaxRemainingLength();

// One packet. End of data before the first byte: Error::Eof; inside the
// packet: Error::UnexpectedEof. A bad header fails before any body is read.
Result<ControlPacket> ReadPacket(Reader& r);

}  // namespace pellwin::mqtt
