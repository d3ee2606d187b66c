#pragma once
// The hardware format callback of the video decoders: FFmpeg calls it on the
// decoding thread with the formats it offers; the handle registered for the
// context names the one to take. AV_PIX_FMT_NONE (-1) fails the decode; a
// running decoder never falls back to software.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include "meltra_global.h"

extern "C" MELTRA_EXPORT AVPixelFormat get_hw_format(AVCodecContext* ctx, const AVPixelFormat* formats);
