// Segment header as it travels: 24 bytes, little-endian, then len data bytes.
// A datagram carries one or more segments back to back.
#pragma once

#include <cstdint>

namespace ostrel::kcp {

constexpr uint32_t kOverhead = 24;  // header bytes per segment

enum Command : uint8_t {
    kCmdPush = 81,  // data
    kCmdAck = 82,   // acknowledgement
    kCmdWask = 83,  // window probe: "what is your window?"
    kCmdWins = 84,  // window size: "this is my window"
};

// Bits of Control::probe.
constexpr uint32_t kAskSend = 1;  // send a window probe at the next flush
constexpr uint32_t kAskTell = 2;  // tell our window at the next flush

struct SegmentHeader {
    uint32_t conv = 0;
    uint8_t cmd = 0;
    uint8_t frg = 0;
    uint16_t wnd = 0;
    uint32_t ts = 0;
    uint32_t sn = 0;
    uint32_t una = 0;
    uint32_t len = 0;
};

// Times and sequence numbers wrap at 32 bits; they are compared by their
// difference taken as signed.
inline int32_t timediff(uint32_t later, uint32_t earlier) {
    return static_cast<int32_t>(later - earlier);
}

inline void put_u32le(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t get_u32le(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Writes the 24 header bytes at p and returns p + 24.
unsigned char* encode_header(unsigned char* p, const SegmentHeader& h);
// Reads 24 header bytes at p (the caller checked there are 24) and returns p + 24.
const unsigned char* decode_header(const unsigned char* p, SegmentHeader& h);

}  // namespace ostrel::kcp
