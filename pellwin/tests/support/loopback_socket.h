// Plain client sockets on 127.0.0.1 for the tests of the agent's servers.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "baselib/common/bytes.h"

namespace pellwin::testsupport {

inline sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A TCP or UDP socket connected to 127.0.0.1:port; closed with the object.
class Socket {
public:
    Socket(int type, uint16_t port, int rcvbuf = 0) : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
        // Set before connect because TCP settles its window scaling during the handshake; 0 keeps
        // the system's default size.
        if (rcvbuf) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        auto a = loopback(port);
        if (type == SOCK_STREAM) {
            int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        // For UDP this only fixes the peer address, so ok() does not show that anyone listens
        // there.
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool ok() const { return ok_; }
    int fd() const { return fd_; }
    bool Send(const Bytes& b) const {
        size_t off = 0;
        while (off < b.size()) {
            // A stream may take only part of the buffer, hence the loop over off. MSG_NOSIGNAL
            // turns a closed peer into a false return instead of a SIGPIPE that would end the test
            // process.
            long n = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }
    // What arrives within the time-out (one read; a datagram whole); empty
    // on time-out, end or error (`ended` tells an end of stream).
    Bytes Recv(std::chrono::milliseconds timeout, bool* ended = nullptr) const {
        if (ended) *ended = false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {};
        uint8_t buf[65536];
        long n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            // recv gives 0 at the end of a stream and -1 on an error, so an error leaves ended
            // false.
            if (ended) *ended = n == 0;
            return {};
        }
        return Bytes(buf, buf + n);
    }
    // Reads until `n` bytes came or the time-out passed.
    Bytes RecvExactly(size_t n, std::chrono::milliseconds timeout) const {
        Bytes out;
        // One deadline covers all the reads; a peer that trickles bytes cannot stretch the wait.
        auto until = std::chrono::steady_clock::now() + timeout;
        while (out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            Bytes b = Recv(left);
            if (b.empty()) break;
            Append(out, b);
        }
        return out;
    }
    // True once the peer ended the stream within the time-out.
    bool WaitEnd(std::chrono::milliseconds timeout) const {
        auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            bool ended = false;
            // Data that arrives before the end is read and dropped, since the end of the stream
            // only shows once everything ahead of it is consumed.
            Bytes b = Recv(left, &ended);
            if (ended) return true;
            if (b.empty()) {
                // A reset makes recv fail instead of returning 0, so ended stays false. This poll
                // returns at once, and it reports POLLHUP and POLLERR without their being
                // requested.
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) return true;
            }
        }
    }
    // Closes only the sending half: the peer reads an end of stream, while its answer can still be
    // received here.
    void ShutdownWrite() const { ::shutdown(fd_, SHUT_WR); }
    uint16_t LocalPort() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }

private:
    int fd_;
    bool ok_ = false;
};

}  // namespace pellwin::testsupport
