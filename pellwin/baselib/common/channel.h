// Channel<T>: a bounded thread-safe queue with close, the agent's form of a
// channel. Waits run on the steady clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace pellwin {

enum class RecvStatus { Ok, Closed, Timeout };

template <typename T>
class Channel {
public:
    explicit Channel(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // Waits for room; false when the channel is (or becomes) closed.
    bool Send(T value) {
        std::unique_lock<std::mutex> lock(mu_);
        notFull_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_) return false;
        items_.push_back(std::move(value));
        notEmpty_.notify_one();
        return true;
    }

    // Never waits: false when full or closed.
    bool TrySend(T value) {
        std::lock_guard<std::mutex> lock(mu_);
        if (closed_ || items_.size() >= capacity_) return false;
        items_.push_back(std::move(value));
        notEmpty_.notify_one();
        return true;
    }

    // Waits for a value; nullopt once the channel is closed and drained.
    std::optional<T> Recv() {
        std::unique_lock<std::mutex> lock(mu_);
        notEmpty_.wait(lock, [&] { return closed_ || !items_.empty(); });
        return popLocked();
    }

    // Waits at most `timeout` for a value.
    RecvStatus RecvFor(std::chrono::steady_clock::duration timeout, T& out) {
        std::unique_lock<std::mutex> lock(mu_);
        if (!notEmpty_.wait_for(lock, timeout, [&] { return closed_ || !items_.empty(); }))
            return RecvStatus::Timeout;
        auto v = popLocked();
        if (!v) return RecvStatus::Closed;
        out = std::move(*v);
        return RecvStatus::Ok;
    }

    std::optional<T> TryRecv() {
        std::lock_guard<std::mutex> lock(mu_);
        return popLocked();
    }

    // Wakes every waiter; queued values can still be received.
    void Close() {
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    bool Closed() const {
        std::lock_guard<std::mutex> lock(mu_);
        return closed_;
    }
    size_t Len() const {
        std::lock_guard<std::mutex> lock(mu_);
        return items_.size();
    }
    size_t Cap() const { return capacity_; }

private:
    std::optional<T> popLocked() {
        if (items_.empty()) return std::nullopt;
        T v = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return v;
    }

    const size_t capacity_;
    mutable std::mutex mu_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace pellwin
