// RingBuffer: a fixed-capacity byte queue between one writer and one reader.
// Nothing is overwritten and neither side blocks; the counters only grow and
// their difference stays right when they wrap at 2^64.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellwin {

class RingBuffer {
public:
    // Capacity rounded up to a power of two. `start` sets both counters (for
    // tests of the wrap-around).
    explicit RingBuffer(size_t size, uint64_t start = 0);

    // Copies as much as fits; returns the count.
    size_t Write(const uint8_t* p, size_t n);
    // Copies as many stored bytes as fit; 0 when empty.
    size_t Read(uint8_t* p, size_t n);

    size_t Size() const { return size_; }
    size_t Len() const { return static_cast<size_t>(in_.load(std::memory_order_acquire) - out_.load(std::memory_order_acquire)); }

    static size_t RoundUpPow2(size_t n);

private:
    std::vector<uint8_t> data_;
    size_t size_;
    std::atomic<uint64_t> in_;
    std::atomic<uint64_t> out_;
};

}  // namespace pellwin
