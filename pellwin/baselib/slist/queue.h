// Queue: a locked ring of fixed capacity that overwrites its oldest entry
// when full (the last N records).
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace pellwin {

template <typename T>
class Queue {
public:
    // A capacity of 1 or less becomes 100.
    explicit Queue(long capacity) : size_(capacity <= 1 ? 100 : static_cast<size_t>(capacity)), nodes_(size_) {}

    void Push(T value) {
        std::lock_guard<std::mutex> l(lock_);
        nodes_[tail_] = std::move(value);
        tail_ = (tail_ + 1) % size_;
        if (count_ < size_) ++count_;
    }
    std::optional<T> Pop() {
        std::lock_guard<std::mutex> l(lock_);
        if (count_ == 0) return std::nullopt;
        if (count_ == size_) head_ = tail_;  // the oldest entry sits at tail
        std::optional<T> v = std::move(nodes_[head_]);
        head_ = (head_ + 1) % size_;
        --count_;
        return v;
    }
    size_t Len() const {
        std::lock_guard<std::mutex> l(lock_);
        return count_;
    }
    size_t Cap() const { return size_; }

private:
    const size_t size_;
    std::vector<T> nodes_;
    size_t tail_ = 0;
    size_t head_ = 0;
    size_t count_ = 0;
    mutable std::mutex lock_;
};

}  // namespace pellwin
