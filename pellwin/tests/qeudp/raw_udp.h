// A plain UDP socket on 127.0.0.1 for the transport tests: the far end of
// virtual and client connections, which never look inside datagrams.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/wait.h"

namespace pellwin::qeudp::testing {

class RawUdp {
public:
    explicit RawUdp(uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = addr(port);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // With port 0 the kernel chose the number during bind, so it is read back before Port()
        // and Name() can report it.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RawUdp() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    RawUdp(const RawUdp&) = delete;
    RawUdp& operator=(const RawUdp&) = delete;

    uint16_t Port() const { return port_; }
    std::string Name() const { return "127.0.0.1:" + std::to_string(port_); }

    bool SendTo(uint16_t port, const std::string& data) const {
        sockaddr_in a = addr(port);
        // An empty datagram also counts as sent, since sendto then returns 0 and the size is 0.
        return ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
               static_cast<long>(data.size());
    }
    // The next datagram within the time-out; nullopt-like: `got` false.
    std::string Recv(std::chrono::milliseconds timeout, bool* got = nullptr, uint16_t* from = nullptr) const {
        pollfd p{fd_, POLLIN, 0};
        if (got) *got = false;
        // A time-out (0) and a poll failure (-1) both end here, with an empty string and `got`
        // false.
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::string();
        // Larger than the biggest UDP payload over IPv4, 65507 bytes, so a datagram is never cut.
        char buf[65536];
        sockaddr_in a{};
        socklen_t len = sizeof a;
        long n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0) return std::string();
        // Set once recvfrom has succeeded, which tells a zero-length datagram (empty string, `got`
        // true) from no datagram at all.
        if (got) *got = true;
        if (from) *from = ntohs(a.sin_port);
        return std::string(buf, static_cast<size_t>(n));
    }

private:
    static sockaddr_in addr(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    int fd_ = -1;
    uint16_t port_ = 0;
};

using ostrel::testsupport::waitUntil;

}  // namespace pellwin::qeudp::testing
