#include "core_base/packetbufferpool.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
#include <libavutil/mem.h>
}

#include <atomic>
#include <mutex>
#include <vector>

#include "core_base/spinlock.h"

// Idle buffers and records are poisoned under AddressSanitizer, so a packet
// used after its free is still caught although its memory is kept.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace packetpool {
namespace {

constexpr int kClasses = 15;  // 1 KiB .. 16 MiB
// Packet records are small; a few queues' worth of them.
constexpr size_t kIdlePackets = 4 * kIdleBuffersPerClass;
static_assert(kSmallestClass << (kClasses - 1) == kLargestClass);

struct SizeClass {
    size_t bytes = 0;
    size_t maxIdle = 0;
    SpinLock lock;
    std::vector<uint8_t*> idle;
};

class Pool {
public:
    Pool() {
        packets_.reserve(kIdlePackets);
        for (int i = 0; i < kClasses; ++i) {
            SizeClass& c = classes_[i];
            c.bytes = kSmallestClass << i;
            const size_t byBytes = kIdleBytesPerClass / c.bytes;
            c.maxIdle = byBytes < kIdleBuffersPerClass ? (byBytes > 0 ? byBytes : 1) : kIdleBuffersPerClass;
            c.idle.reserve(c.maxIdle);
        }
    }

    SizeClass* classFor(size_t size) {
        if (size > kLargestClass) return nullptr;
        int i = 0;
        while ((kSmallestClass << i) < size) ++i;
        return &classes_[i];
    }

    uint8_t* take(SizeClass& c) {
        {
            std::lock_guard<SpinLock> hold(c.lock);
            if (!c.idle.empty()) {
                uint8_t* block = c.idle.back();
                c.idle.pop_back();
                POOL_UNPOISON(block, c.bytes);
                idleBytes_.fetch_sub(c.bytes, std::memory_order_relaxed);
                reused_.fetch_add(1, std::memory_order_relaxed);
                return block;
            }
        }
        return static_cast<uint8_t*>(av_malloc(c.bytes));
    }

    void giveBack(SizeClass& c, uint8_t* block) {
        {
            std::lock_guard<SpinLock> hold(c.lock);
            if (c.idle.size() < c.maxIdle) {
                POOL_POISON(block, c.bytes);
                c.idle.push_back(block);  // the most recently used goes out first: its pages are warm
                idleBytes_.fetch_add(c.bytes, std::memory_order_relaxed);
                return;
            }
        }
        av_free(block);
    }

    AVPacket* takePacket() {
        {
            std::lock_guard<SpinLock> hold(packetsLock_);
            if (!packets_.empty()) {
                AVPacket* p = packets_.back();
                packets_.pop_back();
                POOL_UNPOISON(p, sizeof(AVPacket));
                return p;
            }
        }
        return av_packet_alloc();
    }

    // `p` holds no data any more (unreferenced).
    void givePacket(AVPacket* p) {
        {
            std::lock_guard<SpinLock> hold(packetsLock_);
            if (packets_.size() < kIdlePackets) {
                POOL_POISON(p, sizeof(AVPacket));
                packets_.push_back(p);
                return;
            }
        }
        av_packet_free(&p);
    }

    size_t idleBytes() const { return idleBytes_.load(std::memory_order_relaxed); }
    uint64_t reused() const { return reused_.load(std::memory_order_relaxed); }

private:
    SizeClass classes_[kClasses];
    SpinLock packetsLock_;
    std::vector<AVPacket*> packets_;
    std::atomic<size_t> idleBytes_{0};
    std::atomic<uint64_t> reused_{0};
};

// Never destroyed: packets may be freed by other libraries' threads and
// static destructors after this library's own statics are gone.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

void giveBack(void* opaque, uint8_t* data) { pool().giveBack(*static_cast<SizeClass*>(opaque), data); }

}  // namespace

AVBufferRef* takeBuffer(size_t size) {
    SizeClass* c = pool().classFor(size);
    if (!c) return size <= static_cast<size_t>(INT32_MAX) ? av_buffer_alloc(size) : nullptr;
    uint8_t* block = pool().take(*c);
    if (!block) return nullptr;
    AVBufferRef* ref = av_buffer_create(block, size, giveBack, c, 0);
    if (!ref) pool().giveBack(*c, block);
    return ref;
}

AVPacket* takePacket() { return pool().takePacket(); }
void givePacket(AVPacket* packet) { pool().givePacket(packet); }

size_t idleBytes() { return pool().idleBytes(); }
uint64_t reusedBuffers() { return pool().reused(); }

}  // namespace packetpool
