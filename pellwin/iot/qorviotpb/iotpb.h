// Iotpb: the compact byte form of one IoT command record, for small links
// (data-point frames, local packets, the audio-conversion service): one-byte
// lengths and counts, base-128 varints, big-endian floats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::qorviotpb {

struct BaseCmd {
    int32_t Cid = 0;
    uint8_t IntCount = 0;
    std::vector<int64_t> Ints;
    uint8_t StrCount = 0;
    std::vector<std::string> Strs;
    uint64_t ByteLength = 0;
    pellwin::Bytes Bytes;
    uint8_t Float32Count = 0;
    std::vector<float> Floats;

    bool operator==(const BaseCmd& o) const;
    bool operator!=(const BaseCmd& o) const { return !(*this == o); }
};

struct Iotpb {
    uint8_t Ver = 0;
    uint8_t Ans = 0;
    uint8_t RPCType = 0;
    uint8_t DidLength = 0;
    std::string Did;
    uint8_t SdidLength = 0;
    std::string Sdid;
    uint64_t Seq = 0;
    uint64_t TimeStamp = 0;
    uint8_t CmdCount = 0;
    std::vector<BaseCmd> Cmds;

    // Writes the record and stores the counts it wrote. Fails, writing
    // nothing, for a value the layout cannot carry (see limits.h).
    Result<Bytes> Pack();
    // Reads a record. A field that the input ends before reads as zero; a
    // field the input begins but cuts short (a length or count past the end,
    // a varint cut short or too long) fails, and so does an empty input (Eof).
    // Nothing is allocated beyond the input. On failure the record is left
    // as it was.
    Status Unpack(const uint8_t* data, size_t size);
    Status Unpack(const Bytes& data) { return Unpack(data.data(), data.size()); }

    // "ans: %d, type: %d, did: %s, sdid: %s, seq: %d, tt: %d"
    std::string String() const;
    std::string Debug() const { return String(); }

    bool operator==(const Iotpb& o) const;
    bool operator!=(const Iotpb& o) const { return !(*this == o); }
};

// Why a record cannot be packed, or Ok.
Status CheckLimits(const Iotpb& p);

}  // namespace pellwin::qorviotpb
