#include "core_base/avpacketqueue.h"

#include <algorithm>

#include "core_base/cordanlog.h"
#include "core_base/wyvavpacket.h"

AVPacketQueue::AVPacketQueue(int capacity)
    : capacity_(std::clamp(capacity, 0, kMaxCapacity)), semaphore_(0, kMaxCapacity) {}

AVPacketQueue::~AVPacketQueue() {
    reset();
    semaphore_.close();
}

int AVPacketQueue::push(AVPacket* packet) {
    std::lock_guard<SpinLock> lock(mutex_);
    if (static_cast<int>(list_.size()) >= capacity_) return -3;
    list_.push_back(packet);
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
    if (list_.empty()) {
        packet = nullptr;
    } else {
        packet = list_.front();
        list_.pop_front();
    }
    return 0;
}

void AVPacketQueue::reset() {
    std::lock_guard<SpinLock> lock(mutex_);
    while (!list_.empty()) {
        AVPacket* packet = list_.front();
        list_.pop_front();
        wyvav_packet_free(&packet);
    }
    while (semaphore_.acquire(0) == CountingSemaphore::Acquired) {
    }
}

int AVPacketQueue::size() const {
    std::lock_guard<SpinLock> lock(mutex_);
    return static_cast<int>(list_.size());
}

bool AVPacketQueue::isEmpty() const {
    std::lock_guard<SpinLock> lock(mutex_);
    return list_.empty();
}

bool AVPacketQueue::isFull() const {
    std::lock_guard<SpinLock> lock(mutex_);
    return static_cast<int>(list_.size()) >= capacity_;
}
