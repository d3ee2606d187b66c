/*
 * Builds and checks the fixed-size handshake blocks for both ends. A client sends ClientHello, the
 * server answers it with ServerHandshake, and ClientAck turns that answer into the client's last
 * block; a short input or a wrong version comes back as an error before any block is built.
 */
#include "liveengine/rtmp/handshake.h"

#include <openssl/rand.h>

#include <chrono>

namespace pellwin::liveengine::rtmp {
namespace {

Bytes block() {
    Bytes b(kHandshakeSize, 0);
    auto ms = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // Big-endian, so 0x01020304 is stored as 01 02 03 04.
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(ms >> (24 - 8 * i));
    // Bytes 4..7 stay zero: the peer then expects no digest.
    RAND_bytes(b.data() + 8, static_cast<int>(kHandshakeSize - 8));
    return b;
}

Status version(uint8_t v) {
    if (v != kVersion) return Error::Format("rtmp: handshake version %d not supported", v);
    return Ok();
}

}  // namespace

Result<Bytes> ServerHandshake(const uint8_t* c0c1, size_t size) {
    // More bytes than needed are fine: the caller may already hold the start of the next block,
    // and just the first 1537 are read.
    if (size < 1 + kHandshakeSize) return Error("rtmp: short handshake");
    auto st = version(c0c1[0]);
    if (!st) return st.error();
    Bytes out;
    out.reserve(1 + 2 * kHandshakeSize);
    out.push_back(kVersion);
    Append(out, block());
    out.insert(out.end(), c0c1 + 1, c0c1 + 1 + kHandshakeSize);
    return out;
}

Bytes ClientHello() {
    Bytes out{kVersion};
    Append(out, block());
    return out;
}

Result<Bytes> ClientAck(const uint8_t* s, size_t size) {
    if (size < 1 + 2 * kHandshakeSize) return Error("rtmp: short handshake");
    auto st = version(s[0]);
    if (!st) return st.error();
    // S1 starts after the one version byte and goes back unchanged.
    return Bytes(s + 1, s + 1 + kHandshakeSize);
}

}  // namespace pellwin::liveengine::rtmp
