// Which conversion channel suits a camera's audio: the one table of
// conversion types by the camera's codec and sample rate, for audio from
// the camera and for talkback to it. Every channel is mono.
#pragma once

#include <cstdint>
#include <optional>

#include "common/aconvert/convertfd.h"

namespace pellwin::aconvert {

struct ConvertRow {
    int64_t type = 0;
    int64_t inRate = 0;
    int64_t outRate = 0;
};

enum class Direction { kDeviceToClient, kClientToDevice };

// clientRate is the rate of the client's talkback audio (unused for audio
// from the camera). None: the audio goes unconverted.
constexpr std::optional<ConvertRow> ConvertRowFor(Direction dir, int32_t codec, int32_t camRate, int64_t clientRate) {
    if (dir == Direction::kDeviceToClient) {
        switch (codec) {
            case 121: return ConvertRow{kDevToClient121, camRate, 16000};
            case 21: return ConvertRow{kDevToClient21, camRate, camRate};
            case 41: return ConvertRow{kDevToClient41, camRate, camRate};
            default: return std::nullopt;
        }
    }
    // The first matching row counts.
    if (codec == 121 && camRate == 16000) return ConvertRow{kClientToDev121, clientRate, 16000};
    if (codec == 21 && camRate == 16000) return ConvertRow{kClientToDev21, clientRate, 16000};
    if (codec == 21 && camRate == 8000) return ConvertRow{kClientToDev21, clientRate, 8000};
    if (codec == 41 && camRate == 16000) return ConvertRow{kClientToDev41, clientRate, 16000};
    if (codec == 101 && camRate == 16000 && clientRate != 16000) return ConvertRow{kClientToDev101, clientRate, 16000};
    if (codec == 121 && camRate == 8000) return ConvertRow{kClientToDev121, clientRate, 8000};
    return std::nullopt;
}

}  // namespace pellwin::aconvert
