// Output cores: an encoder over a sink, and the masking stage around a core.
#pragma once

#include <memory>

#include "logs/desensitizer.h"
#include "logs/encoder.h"
#include "logs/logbuffer.h"
#include "logs/sink.h"

namespace pellwin::logs {

class Core {
public:
    virtual ~Core() = default;
    virtual void Write(const Entry& e) = 0;
    virtual Status Sync() = 0;
};

class IOCore : public Core {
public:
    IOCore(Encoding enc, std::shared_ptr<Sink> sink) : enc_(enc), sink_(std::move(sink)) {}
    void Write(const Entry& e) override;
    Status Sync() override { return sink_->Sync(); }

private:
    Encoding enc_;
    std::shared_ptr<Sink> sink_;
};

// Masks the message and every text field (keys never) before the wrapped
// core writes the entry; numbers, errors and objects pass unchanged.
class DesensitizeCore : public Core {
public:
    DesensitizeCore(std::shared_ptr<Core> wrapped, const Desensitizer& d, Config c = Config{})
        : wrapped_(std::move(wrapped)), d_(d), c_(c) {}
    void Write(const Entry& e) override;
    Status Sync() override { return wrapped_->Sync(); }

private:
    std::shared_ptr<Core> wrapped_;
    const Desensitizer& d_;
    Config c_;
};

}  // namespace pellwin::logs
