#pragma once
// The one Base64 core (RFC 4648 alphabet, "=" padding) under both codecs of
// the library, the line-breaking b64_* and the allocating utl_base64_*.
// Each codec keeps its own rules on line breaks, padding and tails; the
// alphabet, the groups and their bits are here.
#include <cstddef>
#include <cstdint>

namespace base64_core {

// 4 x ceil(len / 3) characters, and a line feed after every `groups_per_line`
// full groups when that is not 0.
size_t encoded_size(size_t len, size_t groups_per_line);

// Writes the text (no terminator) and returns its length, encoded_size().
// A line feed follows a full group only, so a final partial group never
// has one.
size_t encode(const uint8_t* in, size_t len, char* out, size_t groups_per_line);

// Characters to bytes: every four give three; "=" and characters outside the
// alphabet count as 0.
class Decoder {
public:
    explicit Decoder(uint8_t* out) : out_(out) {}
    void add(char c);
    // Writes what a remainder of two (one byte) or three characters (two
    // bytes) holds; a single one holds nothing. The bytes written in all.
    size_t finish();
    size_t written() const { return written_; }

private:
    uint8_t* out_;
    size_t written_ = 0;
    uint32_t acc_ = 0;
    int have_ = 0;
};

// Bytes that n characters decode to, a remainder counted as finish() does.
size_t decoded_size(size_t n);

}  // namespace base64_core
