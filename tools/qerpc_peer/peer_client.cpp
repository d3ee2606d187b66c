#include "peer_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qerpc/packets/hbpacket.h"

namespace qerpc_peer {

PeerClient::~PeerClient() {
    Close();
    if (ctx_) SSL_CTX_free(ctx_);
}

bool PeerClient::Connect(const std::string& proto, uint16_t port, const TlsFiles& tls, std::string& error) {
    if (proto == "tls") {
        ctx_ = NewPeerContext(false, tls, error);
        if (!ctx_) return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "connect refused";
        ::close(fd);
        return false;
    }
    link_ = std::make_unique<Link>(fd, ctx_, false);
    if (!link_->Handshake(error)) {
        link_.reset();
        return false;
    }
    return true;
}

bool PeerClient::SendCmd(const Push& p, const Bytes& key) { return SendRaw(CmdFrame(p, key)); }

bool PeerClient::SendHeartbeat() {
    pellwin::packets::HBPacket hb;
    hb.protoType = pellwin::packets::kProtoStream;
    auto f = hb.Pack();
    return f.ok() && SendRaw(f.value());
}

bool PeerClient::SendRaw(const Bytes& frame) { return link_ && link_->Send(frame); }

Bytes PeerClient::ReadFrame(std::chrono::milliseconds timeout, bool* ended) {
    if (ended) *ended = false;
    auto until = std::chrono::steady_clock::now() + timeout;
    uint8_t chunk[16384];
    for (;;) {
        long size = FrameSize(buf_);
        if (size > 0) {
            Bytes f(buf_.begin(), buf_.begin() + size);
            buf_.erase(buf_.begin(), buf_.begin() + size);
            return f;
        }
        if (size < 0 || !link_) return {};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        long n = link_->Recv(chunk, sizeof chunk, static_cast<int>(left.count()));
        if (n == -2) continue;
        if (n <= 0) {
            if (ended) *ended = true;
            return {};
        }
        buf_.insert(buf_.end(), chunk, chunk + n);
    }
}

pellwin::Result<pellwin::packets::PacketPtr> PeerClient::ReadPacket(std::chrono::milliseconds timeout,
                                                                     const Bytes& key) {
    bool ended = false;
    Bytes f = ReadFrame(timeout, &ended);
    if (f.empty()) return pellwin::Error(ended ? "peer client: end of stream" : "peer client: no frame in time");
    return ParseFrame(f, key);
}

bool PeerClient::WaitEnd(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    uint8_t chunk[4096];
    while (link_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        long n = link_->Recv(chunk, sizeof chunk, static_cast<int>(left.count()));
        if (n == -2) continue;
        if (n <= 0) return true;
    }
    return true;
}

void PeerClient::ShutdownWrite() {
    if (link_) link_->ShutdownWrite();
}

void PeerClient::Close() { link_.reset(); }

}  // namespace qerpc_peer
