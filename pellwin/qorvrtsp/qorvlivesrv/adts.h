// The fixed part of an ADTS header, as far as a live session needs it: the
// AAC configuration and the frame length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::qorvlivesrv {

constexpr size_t kAdtsHeaderLen = 7;  // without CRC

struct AdtsHeader {
    uint8_t AudioObjectType = 0;  // profile + 1
    uint8_t SamplingFrequencyIndex = 0;
    uint8_t ChannelConfiguration = 0;
    uint16_t FrameLength = 0;

    // "{AudioObjectType:2 SamplingFrequencyIndex:4 ...}".
    std::string String() const;
    // The two AudioSpecificConfig bytes of this configuration.
    Bytes AudioSpecificConfig() const;
};

// The sync word is not checked; fewer than 7 bytes is an error.
Result<AdtsHeader> ReadAdtsHeader(const uint8_t* data, size_t n);

}  // namespace pellwin::qorvlivesrv
