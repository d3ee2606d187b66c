// AAC for FLV: what an AudioSpecificConfig says, and the constant silent
// frame (AAC-LC, mono, 44.1 kHz) with its configuration that a stream
// without audio is given.
#pragma once

#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::liveengine::publish {

struct AscInfo {
    uint32_t objectType = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;  // 0: given by a program config element
};

Result<AscInfo> ParseAudioSpecificConfig(const uint8_t* data, size_t n);
inline Result<AscInfo> ParseAudioSpecificConfig(const Bytes& asc) {
    return ParseAudioSpecificConfig(asc.data(), asc.size());
}

constexpr uint32_t kSilentRate = 44100;
constexpr uint32_t kSilentSamples = 1024;
// One raw AAC-LC frame of silence: a single channel element with no
// scale-factor bands, then the end element.
const Bytes& SilentAacFrame();
const Bytes& SilentAacConfig();

}  // namespace pellwin::liveengine::publish
