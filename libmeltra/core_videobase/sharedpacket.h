#pragma once
// Freeing a reference to a payload that other threads share (the source
// thread, its decode thread and the recorders each hold one). FFmpeg counts
// the references with atomics ThreadSanitizer cannot see, so under it each
// release is also announced on the payload, which orders every thread's use
// before the last one frees it; otherwise this is wyvav_packet_free.
struct AVPacket;
class AVPacketQueue;

namespace SharedPacket {

// Drops the reference and frees the packet; null is ignored.
void release(AVPacket*& packet);
// Empties the queue through release().
void drain(AVPacketQueue& queue);

}  // namespace SharedPacket
