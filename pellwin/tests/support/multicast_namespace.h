// A test program's own network namespace in which the multicast route
// points at the loopback device: set up once before the first test, and the
// reason when the system does not allow it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testnet.h"

namespace pellwin::testsupport {

class MulticastNamespace : public ::testing::Environment {
public:
    void SetUp() override {
        if (!testnet::isolate(&why_)) return;
        if (testnet::sh("ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo") != 0)
            why_ = "cannot route multicast over the loopback device";
    }
    static MulticastNamespace& Get() {
        static auto* const env = static_cast<MulticastNamespace*>(
            ::testing::AddGlobalTestEnvironment(new MulticastNamespace));
        return *env;
    }
    bool Ready() const { return testnet::isolated() && why_.empty(); }
    const std::string& Why() const { return why_; }

private:
    std::string why_;
};

// One datagram to the group, leaving through the loopback device; with an
// answer wanted, the first datagram back on the same socket (empty when none
// came in time).
inline bool SendToGroup(const std::string& group, uint16_t port, const std::string& data,
                        std::string* answer = nullptr, int waitMs = 10000) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, group.c_str(), &to.sin_addr);
    const long n = ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (answer) {
        answer->clear();
        pollfd p{fd, POLLIN, 0};
        if (n > 0 && ::poll(&p, 1, waitMs) == 1) {
            char buf[65536];
            const long got = ::recv(fd, buf, sizeof buf, 0);
            if (got > 0) answer->assign(buf, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return n == static_cast<long>(data.size());
}

}  // namespace pellwin::testsupport
