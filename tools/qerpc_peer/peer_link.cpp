#include "peer_link.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <openssl/err.h>

#include "baselib/common/io.h"
#include "qerpc/packets/fixheader.h"
#include "qerpc/packets/readers.h"

namespace qerpc_peer {

SSL_CTX* NewPeerContext(bool server, const TlsFiles& files, std::string& error) {
    SSL_CTX* ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (!ctx) {
        error = "SSL_CTX_new failed";
        return nullptr;
    }
    if (!files.certFile.empty()) {
        if (SSL_CTX_use_certificate_chain_file(ctx, files.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, files.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            error = "cannot load " + files.certFile + " / " + files.keyFile;
            SSL_CTX_free(ctx);
            return nullptr;
        }
    }
    if (!server && !files.caFile.empty()) {
        if (SSL_CTX_load_verify_locations(ctx, files.caFile.c_str(), nullptr) != 1) {
            error = "cannot load " + files.caFile;
            SSL_CTX_free(ctx);
            return nullptr;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    }
    return ctx;
}

Link::Link(int fd, SSL_CTX* ctx, bool server) : fd_(fd), server_(server) {
    if (ctx) {
        // OpenSSL writes with write(2): a peer gone mid-write must not end
        // the test process.
        static const bool ignored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
        (void)ignored;
        ssl_ = SSL_new(ctx);
        SSL_set_fd(ssl_, fd_);
    }
}

Link::~Link() {
    if (ssl_) SSL_free(ssl_);
    ::close(fd_);
}

bool Link::Handshake(std::string& error) {
    if (!ssl_) return true;
    int r = server_ ? SSL_accept(ssl_) : SSL_connect(ssl_);
    if (r == 1) return true;
    char buf[256];
    unsigned long e = ERR_get_error();
    ERR_error_string_n(e, buf, sizeof buf);
    error = e ? buf : "handshake failed";
    ERR_clear_error();
    return false;
}

bool Link::Send(const Bytes& data) {
    std::lock_guard<std::mutex> l(writeMu_);
    size_t done = 0;
    while (done < data.size()) {
        long k;
        if (ssl_) {
            k = SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done));
        } else {
            k = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        }
        if (k <= 0) {
            ERR_clear_error();
            return false;
        }
        done += static_cast<size_t>(k);
    }
    return true;
}

bool Link::Pending() const { return ssl_ && SSL_pending(ssl_) > 0; }

long Link::Recv(uint8_t* buf, size_t n, int timeoutMs, int wakeFd) {
    if (!Pending()) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
        if (r == 0) return -2;
        if (r < 0) return errno == EINTR ? -2 : -1;
        if (!p[0].revents) return -2;
    }
    if (ssl_) {
        int k = SSL_read(ssl_, buf, static_cast<int>(n));
        if (k > 0) return k;
        int err = SSL_get_error(ssl_, k);
        ERR_clear_error();
        return err == SSL_ERROR_ZERO_RETURN || err == SSL_ERROR_SYSCALL ? 0 : -1;
    }
    long k = ::recv(fd_, buf, n, 0);
    return k < 0 ? -1 : k;
}

void Link::ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }
void Link::Shutdown() { ::shutdown(fd_, SHUT_RDWR); }

uint16_t Link::LocalPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

long FrameSize(const Bytes& buf) {
    if (buf.empty()) return 0;
    uint64_t length = 0;
    size_t i = 1;
    for (;; ++i) {
        if (i > 5) return -1;
        if (i >= buf.size()) return 0;
        length |= static_cast<uint64_t>(buf[i] & 0x7f) << (7 * (i - 1));
        if (!(buf[i] & 0x80)) break;
    }
    if (length > pellwin::packets::kBodyLimit) return -1;
    size_t total = i + 1 + length;
    return buf.size() >= total ? static_cast<long>(total) : 0;
}

pellwin::Result<pellwin::packets::PacketPtr> ParseFrame(const Bytes& frame, const Bytes& key) {
    pellwin::BytesReader r(frame);
    return pellwin::packets::ReadTCPPacketAdv(r, true, key);
}

}  // namespace qerpc_peer
