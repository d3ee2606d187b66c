/*
 * Pops packets from a queue in a separate module and counts those whose own reference keeps the
 * size.
 */
#include "packetpeer.h"

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"

int packetpeer_consume(AVPacketQueue* queue, int count, int timeoutMs) {
    int withData = 0;
    for (int i = 0; i < count; ++i) {
        AVPacket* packet = nullptr;
        // A failed pop, such as a timeout, ends the loop early.
        if (queue->pop(packet, timeoutMs) != 0) break;
        if (!packet) continue;
        AVPacket* mine = wyvav_packet_alloc();
        if (mine && wyvav_packet_ref(mine, packet) == 0 && mine->size == packet->size) ++withData;
        wyvav_packet_free(&packet);
        wyvav_packet_unref(mine);
        wyvav_packet_free(&mine);
    }
    return withData;
}
