#pragma once
// Data buffers and records of A/V packets, reused. The frame path makes and frees one
// packet per frame; a buffer of a few hundred KiB straight from the system
// allocator is a fresh mapping whose pages fault in on first touch and go
// back on free, which costs more than the frame's one copy. Buffers come in
// power-of-two size classes, and each class keeps a bounded free list of the
// buffers its packets gave back, so that a steady stream of frames touches
// the same warm memory again and again.
//
// The free lists are bounded: a class keeps at most as many idle buffers as
// one packet queue holds (150), and never more than 64 MiB of them, so the
// pool holds no more than what the queues it serves could hold anyway. Of
// that bound, each thread keeps a small share (up to 16 buffers and 64 KiB a
// class) for itself: what a receive thread and a reader meet on is then the
// shared list once every few frames, not a lock on every frame. Buffers
// above the largest class are not pooled. Packet records (AVPacket) are kept
// the same way.
//
// An idle buffer keeps its FFmpeg reference, so a packet made again from the
// pool costs no allocation at all; only a buffer whose last reference FFmpeg
// itself dropped needs a new one.
#include <cstddef>
#include <cstdint>

#include "core_base/cordan_global.h"

struct AVBufferRef;
struct AVPacket;

namespace packetpool {

constexpr size_t kSmallestClass = 1024;
constexpr size_t kLargestClass = size_t{16} << 20;
constexpr size_t kIdleBuffersPerClass = 150;  // one queue's capacity
constexpr size_t kIdleBytesPerClass = size_t{64} << 20;

// A buffer of `size` bytes (its AVBufferRef size), from the pool when its
// class has one idle, else newly allocated; its last unref gives it back.
// Null when memory is short.
AVBufferRef* takeBuffer(size_t size);

// A packet record at its defaults, reused or new; null when memory is short.
AVPacket* takePacket();
// Drops the packet's data, keeping its buffer with its reference when the
// buffer is the pool's and the packet held the last reference; the record
// stays, at its defaults.
void releaseData(AVPacket* packet);
// Takes back a record, releasing its data first.
void givePacket(AVPacket* packet);

// What the pool holds idle, over all classes, and how many buffers it has
// handed out that came from a free list, for tests and benchmarks.
CORDAN_EXPORT size_t idleBytes();
CORDAN_EXPORT uint64_t reusedBuffers();

}  // namespace packetpool
