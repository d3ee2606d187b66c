#include "fake_drevik_camera/udp_endpoint.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace fake_drevik {

uint32_t ipv4(const std::string& text) {
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) throw std::runtime_error("not an IPv4 address: " + text);
    return addr.s_addr;
}

UdpEndpoint::UdpEndpoint(const std::string& ip, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    int size = 1 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ipv4(ip);
    addr.sin_port = htons(port);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd_);
        throw std::runtime_error("bind failed on " + ip + ":" + std::to_string(port));
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    ip_ = addr.sin_addr.s_addr;
    port_ = ntohs(addr.sin_port);
}

UdpEndpoint::~UdpEndpoint() {
    if (fd_ >= 0) close(fd_);
}

bool UdpEndpoint::sendTo(const void* data, size_t len, uint32_t ip, uint16_t port) const {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    return sendto(fd_, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
           static_cast<ssize_t>(len);
}

bool UdpEndpoint::receive(std::vector<uint8_t>& out, sockaddr_in* from, int timeout_ms) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    out.resize(65536);
    sockaddr_in src{};
    socklen_t len = sizeof src;
    ssize_t n = recvfrom(fd_, out.data(), out.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &len);
    if (n < 0) return false;
    out.resize(static_cast<size_t>(n));
    if (from != nullptr) *from = src;
    return true;
}

}  // namespace fake_drevik
