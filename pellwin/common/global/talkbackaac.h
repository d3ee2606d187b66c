// Talk-back audio from an RTMP publisher as the camera takes it: the AAC
// configuration of the stream and each raw frame behind its own ADTS header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::global {

struct TalkbackAacConfig {
    uint8_t objectType = 0;  // 1..4: what ADTS's two-bit profile can carry
    uint8_t samplingIndex = 0;
    uint8_t channels = 0;
};

// The first two bytes of an AudioSpecificConfig; refuses what ADTS cannot
// describe (other object types, an explicit rate, channels from a program
// config element).
Result<TalkbackAacConfig> ParseTalkbackAsc(const uint8_t* data, size_t n);

// A 7-byte ADTS header (no CRC) for `n` bytes of raw AAC, then those bytes.
// A frame too long for ADTS's 13-bit length is an error.
Result<Bytes> AdtsFrame(const TalkbackAacConfig& c, const uint8_t* data, size_t n);

}  // namespace pellwin::global
