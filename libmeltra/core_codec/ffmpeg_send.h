#pragma once
// Sends caller-owned bytes to a decoder through the handle's one packet. The
// packet is not reference-counted, so FFmpeg copies the bytes into a padded
// buffer of its own. 0, or -1 with the layer's send line.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>

int ffmpegSendBytes(AVCodecContext* ctx, AVPacket* packet, const uint8_t* data, int length, uint64_t pts,
                    int streamIndex, int flags);
