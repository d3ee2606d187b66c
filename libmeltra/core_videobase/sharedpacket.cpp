/*
 * Frees packets one at a time, with drain() applying the same release to each packet it pops until
 * the queue gives no more.
 */
#include "core_videobase/sharedpacket.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
}

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace SharedPacket {

void release(AVPacket*& packet) {
#if defined(__SANITIZE_THREAD__)
    if (packet != nullptr && packet->buf != nullptr) {
        // Each reference has its own `packet->buf`, but they share the `buffer` behind it, so that
        // address is where the threads' announcements meet.
        void* payload = packet->buf->buffer;
        __tsan_release(payload);
        __tsan_acquire(payload);
    }
#endif
    wyvav_packet_free(&packet);
}

void drain(AVPacketQueue& queue) {
    AVPacket* packet = nullptr;
    while (queue.pop(packet, 0) == 0) release(packet);
}

}  // namespace SharedPacket
