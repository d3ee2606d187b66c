// The input side of an event-loop connection: bytes received and not yet
// taken, read by peeking first and discarding what was used, so a frame
// that is not complete yet costs neither a copy nor any state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::qeloop {

// Bytes inside a buffer, valid until the buffer changes.
struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// "incomplete packet": fewer bytes are buffered than a peek asked for.
Error ErrIncompletePacket();
bool IsIncomplete(const Error& e);

class Inbound {
public:
    static constexpr size_t kAll = std::numeric_limits<size_t>::max();

    virtual ~Inbound() = default;
    // The first n bytes without taking them (kAll: every buffered byte,
    // possibly none); ErrIncompletePacket when fewer are there.
    virtual Result<ByteView> Peek(size_t n) = 0;
    // Drops up to n bytes from the front; how many went.
    virtual Result<size_t> Discard(size_t n) = 0;
    virtual size_t InboundBuffered() const = 0;
};

class InBuffer : public Inbound {
public:
    void Append(const uint8_t* data, size_t n);
    Result<ByteView> Peek(size_t n) override;
    Result<size_t> Discard(size_t n) override;
    size_t InboundBuffered() const override { return buf_.size() - head_; }
    // Takes up to n bytes into out; ErrIncompletePacket when empty.
    Result<size_t> Read(uint8_t* out, size_t n);
    // Memory held, taken bytes included.
    size_t Capacity() const { return buf_.capacity(); }

private:
    Bytes buf_;
    size_t head_ = 0;  // bytes before it are taken
};

}  // namespace pellwin::qeloop
