// LogBuffer: the in-memory copy of the log over a byte ring buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "baselib/ringbuffer/ringbuffer.h"
#include "logs/sink.h"

namespace pellwin::logs {

// The in-memory log copy: writers lock, the one reader does not.
class LogBuffer : public Sink {
public:
    explicit LogBuffer(size_t size) : rb_(size) {}
    size_t Write(const uint8_t* p, size_t n);
    size_t Read(uint8_t* p, size_t n) { return rb_.Read(p, n); }
    Status Close() { return Ok(); }
    size_t Size() const { return rb_.Size(); }
    void WriteLine(const std::string& line) override {
        Write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }

private:
    RingBuffer rb_;
    std::mutex mu_;
};

// A buffer of `size` bytes rounded up to a power of two.
std::shared_ptr<LogBuffer> NewLB(size_t size);

}  // namespace pellwin::logs
