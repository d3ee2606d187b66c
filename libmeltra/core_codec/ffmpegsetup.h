#pragma once
// FFmpeg's own set-up (its network layer, its log level) belongs to the
// process, not to a runtime: it runs once, for whichever caller comes first,
// guarded by the default runtime.
#include <mutex>

#include "meltra_global.h"

struct FfmpegSetup {
    std::once_flag network;  // FFmpegHelper::initLib
    std::once_flag codecs;   // the codec layer's ffmpeg_init
};

// The default runtime's guards (defined with the runtime).
MELTRA_EXPORT FfmpegSetup& defaultFfmpegSetup();
