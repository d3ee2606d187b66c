#pragma once
// One socket of the qerpc peer, plain or TLS (OpenSSL over a blocking
// socket), with the frame cutter both ends of the peer share.
#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qerpc/packets/qepacket.h"

namespace qerpc_peer {

using Bytes = std::vector<uint8_t>;

// TLS settings of the peer: a server needs its certificate and key; a client
// may present one and may check the server against a CA file.
struct TlsFiles {
    std::string certFile;
    std::string keyFile;
    std::string caFile;  // client: verify the server against it (empty: no check)
};

// An SSL_CTX for the role, or null with the reason in `error`.
SSL_CTX* NewPeerContext(bool server, const TlsFiles& files, std::string& error);

class Link {
public:
    // Takes a connected socket; with ctx it runs the handshake in `Handshake`.
    Link(int fd, SSL_CTX* ctx, bool server);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool Handshake(std::string& error);
    // All bytes, under the link's write lock. TLS links are written only by
    // the thread that reads them: OpenSSL allows no concurrent use.
    bool Send(const Bytes& data);
    // Some bytes: > 0 read, 0 end of stream, -1 error, -2 nothing within
    // timeoutMs or `wakeFd` became readable.
    long Recv(uint8_t* buf, size_t n, int timeoutMs, int wakeFd = -1);
    // Data already decrypted and waiting (TLS).
    bool Pending() const;
    void ShutdownWrite();
    void Shutdown();
    int Fd() const { return fd_; }
    uint16_t LocalPort() const;

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool server_;
    std::mutex writeMu_;
};

// Cuts whole frames out of a byte buffer: the frame's size, 0 while it is
// incomplete, -1 for a header that cannot be a frame.
long FrameSize(const Bytes& buf);

// The frame in `frame` read under `key`, as the packet reader gives it.
pellwin::Result<pellwin::packets::PacketPtr> ParseFrame(const Bytes& frame, const Bytes& key);

}  // namespace qerpc_peer
