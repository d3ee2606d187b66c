// Byte sinks behind the log outputs: the console, the rolling file, the
// in-memory log buffer and a capture for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "baselib/ringbuffer/ringbuffer.h"
#include "logs/rollinglogger.h"

namespace pellwin::logs {

class Sink {
public:
    virtual ~Sink() = default;
    virtual void WriteLine(const std::string& line) = 0;
    virtual Status Sync() { return Ok(); }
};

// Standard output, one write per line under a lock.
class ConsoleSink : public Sink {
public:
    void WriteLine(const std::string& line) override;
    Status Sync() override;

private:
    std::mutex mu_;
};

class FileSink : public Sink {
public:
    explicit FileSink(std::unique_ptr<Logger> writer) : writer_(std::move(writer)) {}
    void WriteLine(const std::string& line) override;
    Logger& writer() { return *writer_; }

private:
    std::unique_ptr<Logger> writer_;
};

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

// Keeps every line; for tests.
class CaptureSink : public Sink {
public:
    void WriteLine(const std::string& line) override {
        std::lock_guard<std::mutex> l(mu_);
        lines_.push_back(line);
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> l(mu_);
        return lines_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
};

}  // namespace pellwin::logs
