// A raw RTMP peer over a plain socket for the bad-peer and slow-viewer
// tests: it speaks as much of the protocol as a test scripts, byte by byte.
#pragma once

#include <chrono>
#include <string>

#include "liveengine/rtmp/amf0.h"
#include "liveengine/rtmp/control.h"
#include "liveengine/rtmp/handshake.h"
#include "support/loopback_socket.h"

namespace pellwin::liveengine::testing {

class RawPeer : public testsupport::Socket {
public:
    explicit RawPeer(uint16_t port, int rcvbuf = 0) : Socket(SOCK_STREAM, port, rcvbuf) {}

    // The whole handshake as a client.
    bool Handshake() {
        if (!Send(rtmp::ClientHello())) return false;
        Bytes s = RecvExactly(1 + 2 * rtmp::kHandshakeSize, std::chrono::seconds(10));
        if (s.size() != 1 + 2 * rtmp::kHandshakeSize) return false;
        return Send(rtmp::ClientAck(s.data(), s.size()).value());
    }
    bool Connect() {
        using amf0::Value;
        return Send(rtmp::CommandMsg({Value::String("connect"), Value::Number(1),
                                      Value::Object({{"app", Value::String("live")},
                                                     {"tcUrl", Value::String("rtmp://127.0.0.1/live")}})},
                                     0, rtmp::kDefaultChunkSize));
    }
    bool Play(const std::string& name) {
        using amf0::Value;
        return Send(rtmp::CommandMsg({Value::String("createStream"), Value::Number(2), Value::Null()}, 0,
                                     rtmp::kDefaultChunkSize)) &&
               Send(rtmp::CommandMsg({Value::String("play"), Value::Number(0), Value::Null(), Value::String(name)}, 1,
                                     rtmp::kDefaultChunkSize));
    }
};

}  // namespace pellwin::liveengine::testing
