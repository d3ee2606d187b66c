#include "core_base/wyvavpacket.h"

extern "C" {
#include <libavcodec/defs.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstring>

#include "core_base/packetbufferpool.h"

AVPacket* wyvav_packet_alloc(void) { return packetpool::takePacket(); }

// av_new_packet's contract (zeroed padding, fields at their defaults), with
// the buffer from the pool. Unlike av_new_packet, data the packet still held
// is released rather than leaked.
int wyvav_new_packet(AVPacket* packet, int size) {
    if (!packet || size < 0 || static_cast<unsigned>(size) > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return AVERROR(EINVAL);
    AVBufferRef* buf = packetpool::takeBuffer(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buf) return AVERROR(ENOMEM);
    std::memset(buf->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packetpool::releaseData(packet);
    packet->buf = buf;
    packet->data = buf->data;
    packet->size = size;
    return 0;
}

int wyvav_packet_ref(AVPacket* dst, const AVPacket* src) {
    if (!dst || !src) return AVERROR(EINVAL);
    return av_packet_ref(dst, src);
}

void wyvav_packet_unref(AVPacket* packet) {
    if (packet) packetpool::releaseData(packet);
}

// av_packet_free's contract, with the record kept for the next packet.
void wyvav_packet_free(AVPacket** packet) {
    if (!packet || !*packet) return;
    packetpool::givePacket(*packet);
    *packet = nullptr;
}
