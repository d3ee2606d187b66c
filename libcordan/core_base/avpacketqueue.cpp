/*
 * Keeps packets in a fixed ring and pairs each queued entry with one semaphore permit. A push
 * stores the entry and then releases a permit, both under the spin lock; a pop waits for a permit
 * without the lock and only then takes the entry. A reset can empty the ring between those two
 * steps of a pop, which is why a pop may succeed with null.
 */
#include "core_base/avpacketqueue.h"

#include <algorithm>

#include "core_base/cordanlog.h"
#include "core_base/wyvavpacket.h"

AVPacketQueue::AVPacketQueue(int capacity)
    : capacity_(std::clamp(capacity, 0, kMaxCapacity)), ring_(static_cast<size_t>(capacity_), nullptr),
      semaphore_(0, kMaxCapacity) {}

AVPacketQueue::~AVPacketQueue() {
    reset();
    semaphore_.close();
}

int AVPacketQueue::push(AVPacket* packet) {
    std::lock_guard<SpinLock> lock(mutex_);
    const int count = count_.load(std::memory_order_relaxed);
    if (count >= capacity_) return -3;
    // The tail wraps: with capacity 4, head_ 3 and two entries queued, the new one goes into slot
    // 1. Capacity 0 has already returned above, so the modulo never divides by zero.
    ring_[static_cast<size_t>((head_ + count) % capacity_)] = packet;
    count_.store(count + 1, std::memory_order_release);
    semaphore_.release();
    return 0;
}

int AVPacketQueue::pop(AVPacket*& packet, int timeoutMs) {
    const CountingSemaphore::WaitResult waited = semaphore_.acquire(timeoutMs);
    if (waited == CountingSemaphore::TimedOut) return -2;
    if (waited != CountingSemaphore::Acquired) {
        CORDAN_ERROR("(avpktque)") << "wait sem object err" << static_cast<int>(waited);
        return -1;
    }
    std::lock_guard<SpinLock> lock(mutex_);
    const int count = count_.load(std::memory_order_relaxed);
    if (count == 0) {
        packet = nullptr;
    } else {
        packet = ring_[static_cast<size_t>(head_)];
        ring_[static_cast<size_t>(head_)] = nullptr;
        head_ = (head_ + 1) % capacity_;
        count_.store(count - 1, std::memory_order_release);
    }
    return 0;
}

void AVPacketQueue::reset() {
    std::lock_guard<SpinLock> lock(mutex_);
    for (int count = count_.load(std::memory_order_relaxed); count > 0; --count) {
        AVPacket*& slot = ring_[static_cast<size_t>(head_)];
        AVPacket* packet = slot;
        slot = nullptr;
        head_ = (head_ + 1) % capacity_;
        wyvav_packet_free(&packet);
    }
    count_.store(0, std::memory_order_release);
    // Still under the lock, so no push can add a permit for a new packet that this loop would then
    // swallow.
    while (semaphore_.acquire(0) == CountingSemaphore::Acquired) {
    }
}

int AVPacketQueue::size() const { return count_.load(std::memory_order_acquire); }

bool AVPacketQueue::isEmpty() const { return count_.load(std::memory_order_acquire) == 0; }

bool AVPacketQueue::isFull() const { return count_.load(std::memory_order_acquire) >= capacity_; }
