#pragma once
// The packet functions that every library of the client uses for A/V
// packets, so that packets made here and freed elsewhere (the audio/video
// library) go through one allocator. Each forwards to the FFmpeg function of
// the same role and returns its result; null arguments, which FFmpeg would
// dereference, are refused with AVERROR(EINVAL) or ignored. Packet data
// comes from a pool of reused buffers (core_base/packetbufferpool.h); its
// buffers go back there whenever the last reference is dropped, through
// these functions or FFmpeg's own.
extern "C" {
#include <libavcodec/packet.h>
}

#include "core_base/cordan_global.h"

extern "C" {

// A new empty packet, or null.
CORDAN_EXPORT AVPacket* wyvav_packet_alloc(void);
// Gives the packet a data buffer of `size` bytes (plus FFmpeg's zeroed input
// padding), its other fields at their defaults: 0 or a negative FFmpeg error.
CORDAN_EXPORT int wyvav_new_packet(AVPacket* packet, int size);
// Makes dst a new reference to src's data: 0 or a negative FFmpeg error.
CORDAN_EXPORT int wyvav_packet_ref(AVPacket* dst, const AVPacket* src);
// Drops the packet's data reference; the packet itself stays.
CORDAN_EXPORT void wyvav_packet_unref(AVPacket* packet);
// Frees the packet and sets the pointer to null.
CORDAN_EXPORT void wyvav_packet_free(AVPacket** packet);

}
