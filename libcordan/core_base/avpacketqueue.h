#pragma once
// Bounded first-in first-out queue of A/V packets, one per stream: filled by
// a protocol receive thread, emptied by a reader of the audio/video library.
// A push never waits (a full queue refuses it); a pop waits on a counting
// semaphore outside the queue's lock. Queued null entries are wake-up
// markers. The queue owns what it holds and frees it on reset and
// destruction. The lock is a spin lock: its sections move a pointer in a
// ring made with the queue, and the writer and the reader of a stream meet
// on it for every frame. The fill level is also kept apart, so that asking
// whether the queue is full or empty takes no lock.
#include <atomic>
#include <mutex>
#include <vector>

#include "core_base/cordan_global.h"
#include "core_base/countingsemaphore.h"
#include "core_base/spinlock.h"

struct AVPacket;

class CORDAN_EXPORT AVPacketQueue {
public:
    // The semaphore's maximum count bounds every queue.
    static constexpr int kMaxCapacity = 1024;

    // A capacity outside 0..kMaxCapacity is clamped into it.
    explicit AVPacketQueue(int capacity);
    ~AVPacketQueue();
    AVPacketQueue(const AVPacketQueue&) = delete;
    AVPacketQueue& operator=(const AVPacketQueue&) = delete;

    // 0: queued (null allowed), the queue owns the packet. -3: full, nothing
    // changed, the caller keeps the packet.
    int push(AVPacket* packet);
    // 0: `packet` holds the first entry (null for a wake-up marker or a count
    // left over from a reset). -2: nothing within timeoutMs (negative waits
    // without limit), `packet` untouched. -1: the wait failed.
    int pop(AVPacket*& packet, int timeoutMs);
    // Frees every queued packet and drains the semaphore.
    void reset();

    int size() const;
    bool isEmpty() const;
    bool isFull() const;
    int capacity() const { return capacity_; }

private:
    mutable SpinLock mutex_;
    const int capacity_;
    // capacity_ entries from head_ on, count_ of them in use (written under the lock).
    std::vector<AVPacket*> ring_;
    int head_ = 0;
    std::atomic<int> count_{0};
    CountingSemaphore semaphore_;
};
