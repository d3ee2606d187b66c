// A raw RTMP peer over a plain socket for the bad-peer and slow-viewer
// tests: it speaks as much of the protocol as a test scripts, byte by byte.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "liveengine/rtmp/amf0.h"
#include "liveengine/rtmp/control.h"
#include "liveengine/rtmp/handshake.h"

namespace pellwin::liveengine::testing {

class RawPeer {
public:
    explicit RawPeer(uint16_t port, int rcvbuf = 0) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (rcvbuf) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    bool ok() const { return ok_; }

    bool Send(const Bytes& b) {
        size_t off = 0;
        while (off < b.size()) {
            long n = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads and drops bytes until `n` came or the time-out passed.
    size_t Drain(size_t n, std::chrono::milliseconds timeout) {
        size_t got = 0;
        auto until = std::chrono::steady_clock::now() + timeout;
        uint8_t buf[16384];
        while (got < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            long k = ::recv(fd_, buf, sizeof buf, 0);
            if (k <= 0) break;
            got += static_cast<size_t>(k);
        }
        return got;
    }
    // The whole handshake as a client.
    bool Handshake() {
        Bytes c0c1 = rtmp::ClientHello();
        if (!Send(c0c1)) return false;
        Bytes s(1 + 2 * rtmp::kHandshakeSize);
        size_t got = 0;
        while (got < s.size()) {
            long k = ::recv(fd_, s.data() + got, s.size() - got, 0);
            if (k <= 0) return false;
            got += static_cast<size_t>(k);
        }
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
    // True once the server ended the stream within the time-out (what is
    // still in flight is read and dropped).
    bool WaitEnd(std::chrono::milliseconds timeout) {
        auto until = std::chrono::steady_clock::now() + timeout;
        uint8_t buf[16384];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            long k = ::recv(fd_, buf, sizeof buf, 0);
            if (k <= 0) return true;
        }
    }
    void ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

private:
    int fd_;
    bool ok_ = false;
};

}  // namespace pellwin::liveengine::testing
