#pragma once
// A UDP socket of the fake camera on a loopback address.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fake_drevik {

class UdpEndpoint {
public:
    // Binds ip:port (port 0: a free one). Throws std::runtime_error when the
    // socket cannot be made or bound.
    explicit UdpEndpoint(const std::string& ip = "127.0.0.1", uint16_t port = 0);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    int fd() const { return fd_; }
    uint16_t port() const { return port_; }  // host order
    uint32_t ip() const { return ip_; }  // network order

    bool sendTo(const void* data, size_t len, uint32_t ip, uint16_t port) const;
    // Waits up to timeout_ms for one datagram; false on time-out.
    bool receive(std::vector<uint8_t>& out, sockaddr_in* from, int timeout_ms) const;

private:
    int fd_ = -1;
    uint32_t ip_ = 0;
    uint16_t port_ = 0;
};

// "a.b.c.d" in network order; throws for anything else.
uint32_t ipv4(const std::string& text);

}  // namespace fake_drevik
