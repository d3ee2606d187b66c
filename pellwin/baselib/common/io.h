// Byte-stream reader and writer interfaces with the semantics the packet
// readers rely on: Read returns some bytes or an error (end of data is
// Error::Eof), Write returns how many bytes it took. Transports implement them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin {

class Reader {
public:
    virtual ~Reader() = default;
    // Reads up to n bytes into buf. Returns the count (> 0 for n > 0) or an
    // error; it may return a count together with an error.
    virtual Result<size_t> Read(uint8_t* buf, size_t n) = 0;
};

class Writer {
public:
    virtual ~Writer() = default;
    virtual Result<size_t> Write(const uint8_t* buf, size_t n) = 0;
};

// Fills buf with exactly n bytes. Ends of data: Eof when nothing was read,
// UnexpectedEof when the data ended part-way; other failures unchanged.
Status ReadFull(Reader& r, uint8_t* buf, size_t n);

// Reads one byte; the same errors as ReadFull.
Result<uint8_t> ReadByte(Reader& r);

// Reads exactly n bytes into a new buffer, where the reader is known to hold
// at most `available` bytes: a longer request consumes what is there and
// fails as ReadFull would, without allocating n bytes first.
Result<Bytes> ReadExact(Reader& r, uint64_t n, uint64_t available);

// Reader over a byte range it does not own.
class BytesReader : public Reader {
public:
    BytesReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit BytesReader(const Bytes& b) : data_(b.data()), size_(b.size()) {}

    Result<size_t> Read(uint8_t* buf, size_t n) override;
    size_t remaining() const { return size_ - pos_; }
    size_t position() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Writer that appends to a buffer.
class BytesWriter : public Writer {
public:
    Result<size_t> Write(const uint8_t* buf, size_t n) override {
        data.insert(data.end(), buf, buf + n);
        return n;
    }
    Bytes data;
};

}  // namespace pellwin
