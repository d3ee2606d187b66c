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
// pool holds no more than what the queues it serves could hold anyway.
// Buffers above the largest class are not pooled. Packet records (AVPacket)
// are kept the same way: the allocator's lock is otherwise what a receive
// thread and a reader meet on for every frame.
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
// Takes back a record that holds no data (unreferenced).
void givePacket(AVPacket* packet);

// What the pool holds idle, over all classes, and how many buffers it has
// handed out that came from a free list, for tests and benchmarks.
CORDAN_EXPORT size_t idleBytes();
CORDAN_EXPORT uint64_t reusedBuffers();

}  // namespace packetpool
