// The fixed header at the head of every qerpc frame: the datagram pre-header
// "Qp" (datagram framing only), the first byte (message type << 4 | flag) and
// the varint body length.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/io.h"
#include "baselib/common/result.h"

namespace pellwin::packets {

constexpr uint8_t kProtoStream = 1;    // TCP, TLS, KCP
constexpr uint8_t kProtoDatagram = 2;  // UDP, with the "Qp" pre-header

constexpr uint8_t kTypeWakeup = 2;
constexpr uint8_t kTypeHeartbeat = 3;
constexpr uint8_t kTypePBBin = 4;
constexpr uint8_t kTypePBJson = 5;
constexpr uint8_t kTypeAV = 6;
constexpr uint8_t kTypeCustomer = 7;
constexpr uint8_t kTypeFile = 8;

constexpr uint8_t kFlagPlain = 8;
constexpr uint8_t kFlagExt = 9;
constexpr uint8_t kFlagSource = 10;

constexpr uint64_t kBodyLimit = 0x800000;  // 8,388,608 bytes
constexpr uint64_t kFieldLimit = 0xFFFFFFF;
extern const char kPreHeader[2];  // "Qp"

struct FixHeader {
    uint8_t protoType = 0;  // 0 packs like 1
    uint8_t MessageType = 0;
    uint8_t Flag = 0;
    uint64_t Length = 0;
    Bytes RawHeader;

    // Validates type and flag for packing and the length, then builds and
    // returns RawHeader.
    Result<Bytes> Pack();
    // Takes the first byte (already read) and the varint length from r.
    Status Unpack(uint8_t firstByte, Reader& r);
    Status SetProtocol(int t);
    std::string String() const;
    std::string Debug() const;
};

// How a packer refuses a flag its type does not take (each family of types
// has its own error text).
enum class PackRefusal { FlagOfType, CommandMismatch, AVMismatch };

// The flags of one message type, as bit masks (bit f for flag f): those the
// readers accept and those a packer may send. The readers also take a
// wake-up probe with flag 8, which no packer sends.
struct TypeRule {
    uint8_t type;
    uint16_t readFlags;
    uint16_t packFlags;
    PackRefusal refusal;

    bool reads(uint8_t flag) const;
    bool packs(uint8_t flag) const;
};

// The row of a message type; null for types 0, 1 and 9 to 15, which do not exist.
const TypeRule* FindTypeRule(uint8_t type);

struct FirstByte {
    uint8_t type = 0;
    uint8_t flag = 0;
};

// Splits and validates a first byte against the readers' table.
Result<FirstByte> checkFirstByte(uint8_t b);

// Hex of a frame for error texts: the raw header and at most 32 body bytes,
// "…" marking a cut. Bodies may hold credentials, and a whole body would make
// a log line of many megabytes.
std::string FrameDump(const Bytes& rawHeader, const uint8_t* body, size_t bodyLen);
inline std::string FrameDump(const Bytes& rawHeader, const Bytes& body) {
    return FrameDump(rawHeader, body.data(), body.size());
}

}  // namespace pellwin::packets
