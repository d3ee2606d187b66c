// The onMetaData script tag of a stream: picture size, frame rate when
// known, codec ids, and the audio rate and channels.
#pragma once

#include <cstdint>

#include "baselib/common/bytes.h"

namespace pellwin::liveengine::flv {

struct Metadata {
    uint8_t videoCodecId = 0;  // 0: no video
    uint32_t width = 0;
    uint32_t height = 0;
    double frameRate = 0;      // 0: unknown, left out
    uint8_t audioCodecId = 0;  // 0: no audio (AAC is 10)
    uint32_t audioSampleRate = 0;
    uint32_t audioChannels = 0;

    bool operator==(const Metadata& o) const {
        return videoCodecId == o.videoCodecId && width == o.width && height == o.height &&
               frameRate == o.frameRate && audioCodecId == o.audioCodecId && audioSampleRate == o.audioSampleRate &&
               audioChannels == o.audioChannels;
    }
    bool operator!=(const Metadata& o) const { return !(*this == o); }
};

// The script tag body: "onMetaData" and an ECMA array.
Bytes OnMetaData(const Metadata& m);

}  // namespace pellwin::liveengine::flv
