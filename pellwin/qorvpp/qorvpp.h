// Qorvpp: the data-point frame. A marker 0x55 0xAA, a big-endian length
// (payload + 4), a sequence byte, the direction bit with the command type,
// the payload and a CRC-16/XMODEM over everything before it. Type 4 carries
// one Iotpb, which the record packs and unpacks for its caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/io.h"
#include "baselib/common/result.h"
#include "iot/qorviotpb/iotpb.h"

namespace pellwin::qorvpp {

constexpr uint8_t kMarker0 = 0x55;
constexpr uint8_t kMarker1 = 0xAA;
constexpr uint8_t kCmdTypeIotpb = 4;
// Bytes of a frame around the payload: marker, length, and the checksum.
constexpr size_t kFrameOverhead = 6 + 2;
// Sequence, type byte and checksum, counted by the length field.
constexpr uint16_t kMinLength = 4;

class Qorvpp {
public:
    pellwin::Bytes FixHeader;
    uint16_t Length = 0;
    uint8_t Seq = 0;
    uint8_t Direct = 0;
    uint8_t CmdType = 0;
    pellwin::Bytes Payload;
    std::shared_ptr<qorviotpb::Iotpb> QorvIotpb;
    uint16_t Crc16 = 0;

    // One frame. A type-4 record without a payload packs its QorvIotpb first.
    // Fails for a payload over 65531 bytes.
    Result<pellwin::Bytes> Pack();
    // Type 0 with the given payload; an attached command is ignored.
    Result<pellwin::Bytes> PackDid(uint8_t seq, const pellwin::Bytes& payload);

    // Reads exactly one frame. Fields read before a failure stay in the
    // record; a type-4 payload is decoded before the checksum is compared.
    Status UnpackByIO(Reader& r);
    Status Unpack(const pellwin::Bytes& frame);
    Status Unpack(const uint8_t* data, size_t size);

    // Whether the buffer begins with one whole frame: 0 when it does, else
    // the code of the first failing test (1 short, 2 marker, 3 length, 4
    // incomplete) with its text. The record is not touched.
    Result<int> CheckPkt(const pellwin::Bytes& buf) const;

    // Compact JSON, and JSON indented by one space.
    Result<std::string> ToJson() const;
    Result<std::string> ToJsonFormat() const;

private:
    pellwin::Bytes covered_;  // bytes the checksum covers, as read
};

}  // namespace pellwin::qorvpp
