#include "core_base/packetbufferpool.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
#include <libavutil/mem.h>
}

#include <algorithm>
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

// What one thread keeps for itself: the buffers and records it freed last,
// taken again by the packets it makes next without a lock. A class's share
// is at most kLocalBuffers buffers and kLocalBytes bytes; classes above that
// go straight to the shared lists.
constexpr size_t kLocalBuffers = 16;
constexpr size_t kLocalBytes = 64 * 1024;
constexpr size_t kLocalPackets = 32;

// An idle buffer keeps its FFmpeg reference (`ref`, the only one left), so
// that handing it out again allocates nothing. A buffer whose last
// reference FFmpeg itself dropped comes back as bare memory (`block`) and
// needs a new reference when it goes out.
struct SizeClass {
    size_t bytes = 0;
    size_t maxIdle = 0;      // over the shared lists and one thread's share
    size_t localMax = 0;     // one thread's share
    size_t sharedMax = 0;    // maxIdle less one thread's share
    SpinLock lock;
    std::vector<AVBufferRef*> refs;
    std::vector<uint8_t*> blocks;
};

class Pool;
Pool& pool();

// One thread's kept buffers and records. Its counters are written by its
// thread only and summed by the readers of the pool's figures.
struct ThreadCache {
    AVBufferRef* refs[kClasses][kLocalBuffers] = {};
    size_t refCount[kClasses] = {};
    AVPacket* packets[kLocalPackets] = {};
    size_t packetCount = 0;
    std::atomic<size_t> idleBytes{0};
    std::atomic<uint64_t> reused{0};

    ThreadCache();
    ~ThreadCache();
};

// Set when this thread's cache is gone (thread exit): packets freed after
// that take the shared lists.
thread_local bool t_cacheGone = false;

ThreadCache* threadCache() {
    if (t_cacheGone) return nullptr;
    thread_local ThreadCache cache;
    return &cache;
}

class Pool {
public:
    Pool() {
        packets_.reserve(kIdlePackets);
        for (int i = 0; i < kClasses; ++i) {
            SizeClass& c = classes_[i];
            c.bytes = kSmallestClass << i;
            const size_t byBytes = kIdleBytesPerClass / c.bytes;
            c.maxIdle = byBytes < kIdleBuffersPerClass ? (byBytes > 0 ? byBytes : 1) : kIdleBuffersPerClass;
            c.localMax = std::min({kLocalBuffers, kLocalBytes / c.bytes, c.maxIdle / 2});
            c.sharedMax = c.maxIdle - c.localMax;
            c.refs.reserve(c.sharedMax);
            c.blocks.reserve(c.sharedMax);
        }
    }

    SizeClass* classFor(size_t size) {
        if (size > kLargestClass) return nullptr;
        int i = 0;
        while ((kSmallestClass << i) < size) ++i;
        return &classes_[i];
    }

    int indexOf(const SizeClass& c) const { return static_cast<int>(&c - classes_); }

    // The class a buffer of this pool belongs to, or null for any other buffer.
    SizeClass* classOf(const AVBufferRef* ref) {
        void* opaque = av_buffer_get_opaque(ref);
        for (SizeClass& c : classes_)
            if (opaque == &c) return &c;
        return nullptr;
    }

    AVBufferRef* takeBuffer(SizeClass& c, size_t size) {
        AVBufferRef* ref = takeRef(c);
        if (ref) {
            POOL_UNPOISON(ref->data, c.bytes);
            ref->size = size;
            return ref;
        }
        uint8_t* block = takeBlock(c);
        if (!block) return nullptr;
        ref = av_buffer_create(block, size, &Pool::blockFreed, &c, 0);
        if (!ref) blockFreed(&c, block);
        return ref;
    }

    // Keeps the packet's buffer when it is one of this pool's and nobody
    // else holds it; the caller unreferences the rest. True when kept.
    bool keepBuffer(AVPacket* p) {
        AVBufferRef* ref = p->buf;
        if (!ref || av_buffer_get_ref_count(ref) != 1) return false;
        SizeClass* c = classOf(ref);
        if (!c) return false;
        p->buf = nullptr;
        ref->size = c->bytes;
        POOL_POISON(ref->data, c->bytes);
        if (giveRef(*c, ref)) return true;
        POOL_UNPOISON(ref->data, c->bytes);
        av_buffer_unref(&ref);  // the last reference: its block goes to the bare list or is freed
        return true;
    }

    AVPacket* takePacket() {
        AVPacket* p = nullptr;
        if (ThreadCache* t = threadCache()) {
            if (t->packetCount == 0) refillPackets(*t);
            if (t->packetCount > 0) p = t->packets[--t->packetCount];
        } else {
            std::lock_guard<SpinLock> hold(packetsLock_);
            if (!packets_.empty()) {
                p = packets_.back();
                packets_.pop_back();
            }
        }
        if (!p) return av_packet_alloc();
        POOL_UNPOISON(p, sizeof(AVPacket));
        return p;
    }

    // `p` holds no data any more (unreferenced).
    void givePacket(AVPacket* p) {
        POOL_POISON(p, sizeof(AVPacket));
        if (ThreadCache* t = threadCache()) {
            if (t->packetCount == kLocalPackets) spillPackets(*t);
            t->packets[t->packetCount++] = p;
            return;
        }
        {
            std::lock_guard<SpinLock> hold(packetsLock_);
            if (packets_.size() < kIdlePackets) {
                packets_.push_back(p);
                return;
            }
        }
        POOL_UNPOISON(p, sizeof(AVPacket));
        av_packet_free(&p);
    }

    // A thread's cache at its end: everything to the shared lists.
    void flush(ThreadCache& t) {
        for (int i = 0; i < kClasses; ++i) {
            SizeClass& c = classes_[i];
            while (t.refCount[i] > 0) {
                AVBufferRef* ref = t.refs[i][--t.refCount[i]];
                if (!giveShared(c, ref)) {
                    POOL_UNPOISON(ref->data, c.bytes);
                    av_buffer_unref(&ref);
                }
            }
        }
        while (t.packetCount > 0) {
            AVPacket* p = t.packets[--t.packetCount];
            bool kept = false;
            {
                std::lock_guard<SpinLock> hold(packetsLock_);
                if (packets_.size() < kIdlePackets) {
                    packets_.push_back(p);
                    kept = true;
                }
            }
            if (!kept) {
                POOL_UNPOISON(p, sizeof(AVPacket));
                av_packet_free(&p);
            }
        }
        t.idleBytes.store(0, std::memory_order_relaxed);
        retiredReused_.fetch_add(t.reused.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }

    void enlist(ThreadCache* t) {
        std::lock_guard<std::mutex> hold(cachesLock_);
        caches_.push_back(t);
    }
    void delist(ThreadCache* t) {
        std::lock_guard<std::mutex> hold(cachesLock_);
        caches_.erase(std::remove(caches_.begin(), caches_.end(), t), caches_.end());
    }

    size_t idleBytes() {
        size_t sum = sharedIdleBytes_.load(std::memory_order_relaxed);
        std::lock_guard<std::mutex> hold(cachesLock_);
        for (const ThreadCache* t : caches_) sum += t->idleBytes.load(std::memory_order_relaxed);
        return sum;
    }

    uint64_t reused() {
        uint64_t sum = retiredReused_.load(std::memory_order_relaxed) + sharedReused_.load(std::memory_order_relaxed);
        std::lock_guard<std::mutex> hold(cachesLock_);
        for (const ThreadCache* t : caches_) sum += t->reused.load(std::memory_order_relaxed);
        return sum;
    }

private:
    // FFmpeg's free callback: the last reference to a block of class `opaque`
    // is gone.
    static void blockFreed(void* opaque, uint8_t* block) {
        SizeClass& c = *static_cast<SizeClass*>(opaque);
        {
            std::lock_guard<SpinLock> hold(c.lock);
            if (c.refs.size() + c.blocks.size() < c.sharedMax) {
                POOL_POISON(block, c.bytes);
                c.blocks.push_back(block);
                pool().sharedIdleBytes_.fetch_add(c.bytes, std::memory_order_relaxed);
                return;
            }
        }
        av_free(block);
    }

    AVBufferRef* takeRef(SizeClass& c) {
        ThreadCache* t = threadCache();
        if (t && c.localMax > 0) {
            const int i = indexOf(c);
            if (t->refCount[i] == 0) refillRefs(*t, c);
            if (t->refCount[i] > 0) {
                t->idleBytes.store(t->idleBytes.load(std::memory_order_relaxed) - c.bytes, std::memory_order_relaxed);
                t->reused.store(t->reused.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                return t->refs[i][--t->refCount[i]];
            }
            return nullptr;
        }
        std::lock_guard<SpinLock> hold(c.lock);
        if (c.refs.empty()) return nullptr;
        AVBufferRef* ref = c.refs.back();
        c.refs.pop_back();
        sharedIdleBytes_.fetch_sub(c.bytes, std::memory_order_relaxed);
        sharedReused_.fetch_add(1, std::memory_order_relaxed);
        return ref;
    }

    uint8_t* takeBlock(SizeClass& c) {
        {
            std::lock_guard<SpinLock> hold(c.lock);
            if (!c.blocks.empty()) {
                uint8_t* block = c.blocks.back();
                c.blocks.pop_back();
                POOL_UNPOISON(block, c.bytes);
                sharedIdleBytes_.fetch_sub(c.bytes, std::memory_order_relaxed);
                sharedReused_.fetch_add(1, std::memory_order_relaxed);
                return block;
            }
        }
        return static_cast<uint8_t*>(av_malloc(c.bytes));
    }

    // A poisoned, sole-owned reference back: to this thread's share, the
    // shared list, or false when both are full.
    bool giveRef(SizeClass& c, AVBufferRef* ref) {
        ThreadCache* t = threadCache();
        if (!t || c.localMax == 0) return giveShared(c, ref);
        const int i = indexOf(c);
        if (t->refCount[i] == c.localMax) spillRefs(*t, c);
        if (t->refCount[i] == c.localMax) return giveShared(c, ref);
        t->refs[i][t->refCount[i]++] = ref;
        t->idleBytes.store(t->idleBytes.load(std::memory_order_relaxed) + c.bytes, std::memory_order_relaxed);
        return true;
    }

    bool giveShared(SizeClass& c, AVBufferRef* ref) {
        std::lock_guard<SpinLock> hold(c.lock);
        if (c.refs.size() + c.blocks.size() >= c.sharedMax) return false;
        c.refs.push_back(ref);  // the most recently used goes out first: its pages are warm
        sharedIdleBytes_.fetch_add(c.bytes, std::memory_order_relaxed);
        return true;
    }

    // Half a share at a time moves between a thread and the shared list, so
    // a thread that only makes and one that only frees meet on the lock once
    // every few packets.
    static size_t batchOf(size_t share) { return share > 1 ? share / 2 : 1; }

    void refillRefs(ThreadCache& t, SizeClass& c) {
        const int i = indexOf(c);
        std::lock_guard<SpinLock> hold(c.lock);
        size_t n = std::min(batchOf(c.localMax), c.refs.size());
        for (; n > 0; --n) {
            t.refs[i][t.refCount[i]++] = c.refs.back();
            c.refs.pop_back();
            sharedIdleBytes_.fetch_sub(c.bytes, std::memory_order_relaxed);
            t.idleBytes.store(t.idleBytes.load(std::memory_order_relaxed) + c.bytes, std::memory_order_relaxed);
        }
    }

    void spillRefs(ThreadCache& t, SizeClass& c) {
        const int i = indexOf(c);
        std::lock_guard<SpinLock> hold(c.lock);
        // The oldest of the share go; the newest stay with the thread.
        size_t n = std::min(batchOf(c.localMax), c.sharedMax - std::min(c.sharedMax, c.refs.size() + c.blocks.size()));
        if (n == 0) return;
        for (size_t k = 0; k < n; ++k) c.refs.push_back(t.refs[i][k]);
        std::copy(t.refs[i] + n, t.refs[i] + t.refCount[i], t.refs[i]);
        t.refCount[i] -= n;
        sharedIdleBytes_.fetch_add(n * c.bytes, std::memory_order_relaxed);
        t.idleBytes.store(t.idleBytes.load(std::memory_order_relaxed) - n * c.bytes, std::memory_order_relaxed);
    }

    void refillPackets(ThreadCache& t) {
        std::lock_guard<SpinLock> hold(packetsLock_);
        size_t n = std::min(kLocalPackets / 2, packets_.size());
        for (; n > 0; --n) {
            t.packets[t.packetCount++] = packets_.back();
            packets_.pop_back();
        }
    }

    // Makes room for one more: half the share to the shared list, or freed
    // where that is full.
    void spillPackets(ThreadCache& t) {
        const size_t n = kLocalPackets / 2;
        size_t moved = 0;
        {
            std::lock_guard<SpinLock> hold(packetsLock_);
            for (; moved < n && packets_.size() < kIdlePackets; ++moved) packets_.push_back(t.packets[moved]);
        }
        for (size_t k = moved; k < n; ++k) {
            AVPacket* p = t.packets[k];
            POOL_UNPOISON(p, sizeof(AVPacket));
            av_packet_free(&p);
        }
        std::copy(t.packets + n, t.packets + t.packetCount, t.packets);
        t.packetCount -= n;
    }

    SizeClass classes_[kClasses];
    SpinLock packetsLock_;
    std::vector<AVPacket*> packets_;
    std::atomic<size_t> sharedIdleBytes_{0};
    std::atomic<uint64_t> sharedReused_{0};
    std::atomic<uint64_t> retiredReused_{0};
    std::mutex cachesLock_;
    std::vector<ThreadCache*> caches_;
};

// Never destroyed: packets may be freed by other libraries' threads and
// static destructors after this library's own statics are gone.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

ThreadCache::ThreadCache() { pool().enlist(this); }

ThreadCache::~ThreadCache() {
    t_cacheGone = true;
    pool().delist(this);
    pool().flush(*this);
}

}  // namespace

AVBufferRef* takeBuffer(size_t size) {
    SizeClass* c = pool().classFor(size);
    if (!c) return size <= static_cast<size_t>(INT32_MAX) ? av_buffer_alloc(size) : nullptr;
    return pool().takeBuffer(*c, size);
}

AVPacket* takePacket() { return pool().takePacket(); }

void releaseData(AVPacket* packet) {
    if (!packet) return;
    pool().keepBuffer(packet);
    av_packet_unref(packet);
}

void givePacket(AVPacket* packet) {
    if (!packet) return;
    releaseData(packet);
    pool().givePacket(packet);
}

size_t idleBytes() { return pool().idleBytes(); }
uint64_t reusedBuffers() { return pool().reused(); }

}  // namespace packetpool
