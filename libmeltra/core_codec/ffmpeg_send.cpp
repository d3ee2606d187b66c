/*
 * Lends bytes to a reused packet for one avcodec_send_packet call, with pts and dts set alike.
 */
#include "core_codec/ffmpeg_send.h"

#include "core_codec/ffmpeg_log.h"

int ffmpegSendBytes(AVCodecContext* ctx, AVPacket* packet, const uint8_t* data, int length, uint64_t pts,
                    int streamIndex, int flags) {
    av_packet_unref(packet);
    packet->data = const_cast<uint8_t*>(data);
    packet->size = length;
    packet->pts = packet->dts = static_cast<int64_t>(pts);
    packet->stream_index = streamIndex;
    packet->flags = flags;
    const int r = avcodec_send_packet(ctx, packet);
    // Cleared before the result is tested, so a failed send leaves no pointer to the caller's
    // bytes either.
    packet->data = nullptr;
    packet->size = 0;
    if (r < 0) {
        ffpgLog(Logger::Error, "avcodec_send_packet failed with %d (%s)", r, ffpgErrorText(r));
        return -1;
    }
    return 0;
}
