#include "baselib/ringbuffer/ringbuffer.h"

#include <algorithm>
#include <cstring>

namespace pellwin {

size_t RingBuffer::RoundUpPow2(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

RingBuffer::RingBuffer(size_t size, uint64_t start)
    : data_(RoundUpPow2(size == 0 ? 1 : size)), size_(data_.size()), in_(start), out_(start) {}

size_t RingBuffer::Write(const uint8_t* p, size_t n) {
    uint64_t in = in_.load(std::memory_order_relaxed);
    uint64_t out = out_.load(std::memory_order_acquire);
    n = std::min<size_t>(n, size_ - static_cast<size_t>(in - out));
    size_t off = static_cast<size_t>(in & (size_ - 1));
    size_t first = std::min(n, size_ - off);
    if (first) std::memcpy(data_.data() + off, p, first);
    if (n > first) std::memcpy(data_.data(), p + first, n - first);
    in_.store(in + n, std::memory_order_release);
    return n;
}

size_t RingBuffer::Read(uint8_t* p, size_t n) {
    uint64_t out = out_.load(std::memory_order_relaxed);
    uint64_t in = in_.load(std::memory_order_acquire);
    n = std::min<size_t>(n, static_cast<size_t>(in - out));
    size_t off = static_cast<size_t>(out & (size_ - 1));
    size_t first = std::min(n, size_ - off);
    if (first) std::memcpy(p, data_.data() + off, first);
    if (n > first) std::memcpy(p + first, data_.data(), n - first);
    out_.store(out + n, std::memory_order_release);
    return n;
}

}  // namespace pellwin
