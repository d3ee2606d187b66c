// The simple RTMP handshake: C0/S0 carry the version (3); C1/S1 a time,
// four bytes that we leave zero (no digest scheme) and random bytes; S2
// echoes C1 and C2 echoes S1. Pure functions over the exchanged blocks; the
// connection reads and writes them under its own time-out.
#pragma once

#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::liveengine::rtmp {

constexpr uint8_t kVersion = 3;
constexpr size_t kHandshakeSize = 1536;

// The server's answer to C0+C1 (1 + 1536 bytes): S0+S1+S2.
Result<Bytes> ServerHandshake(const uint8_t* c0c1, size_t size);
// C0+C1 of a client.
Bytes ClientHello();
// C2 from S0+S1+S2 (1 + 2 x 1536 bytes).
Result<Bytes> ClientAck(const uint8_t* s0s1s2, size_t size);

}  // namespace pellwin::liveengine::rtmp
