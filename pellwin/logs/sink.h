// Byte sinks behind the log outputs: the console, the rolling file, the
// in-memory log buffer and a capture for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/common/result.h"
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
