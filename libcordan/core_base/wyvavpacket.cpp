#include "core_base/wyvavpacket.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

AVPacket* wyvav_packet_alloc(void) { return av_packet_alloc(); }

int wyvav_new_packet(AVPacket* packet, int size) {
    if (!packet) return AVERROR(EINVAL);
    return av_new_packet(packet, size);
}

int wyvav_packet_ref(AVPacket* dst, const AVPacket* src) {
    if (!dst || !src) return AVERROR(EINVAL);
    return av_packet_ref(dst, src);
}

void wyvav_packet_unref(AVPacket* packet) {
    if (packet) av_packet_unref(packet);
}

void wyvav_packet_free(AVPacket** packet) { av_packet_free(packet); }
