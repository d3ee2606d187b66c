#pragma once
// The peer's client end, for tests of the agent's servers: connects to
// 127.0.0.1 over tcp or tls (optionally with a client certificate), sends
// frames as built, reads frames back under the peer's key. One thread uses it.
#include <chrono>
#include <memory>
#include <string>

#include "peer_link.h"
#include "qerpc_peer.h"

namespace qerpc_peer {

class PeerClient {
public:
    PeerClient() = default;
    ~PeerClient();
    PeerClient(const PeerClient&) = delete;
    PeerClient& operator=(const PeerClient&) = delete;

    // false with the reason in `error` (a refused handshake included).
    bool Connect(const std::string& proto, uint16_t port, const TlsFiles& tls, std::string& error);
    bool SendCmd(const Push& p, const Bytes& key);
    bool SendHeartbeat();
    bool SendRaw(const Bytes& frame);
    // The next whole frame within the time-out: its bytes, empty on timeout
    // or end of stream (`ended` tells which).
    Bytes ReadFrame(std::chrono::milliseconds timeout, bool* ended = nullptr);
    // The next frame parsed under `key`.
    pellwin::Result<pellwin::packets::PacketPtr> ReadPacket(std::chrono::milliseconds timeout, const Bytes& key);
    // True once the server has ended the stream (within the time-out).
    bool WaitEnd(std::chrono::milliseconds timeout);
    void ShutdownWrite();
    void Close();
    uint16_t LocalPort() const { return link_ ? link_->LocalPort() : 0; }

private:
    SSL_CTX* ctx_ = nullptr;
    std::unique_ptr<Link> link_;
    Bytes buf_;
};

}  // namespace qerpc_peer
