#pragma once
// The baseline of the request/answer benchmarks: frames of one size over
// plain loopback sockets, one echo thread per caller, with the same figures
// the measured runs report.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "caller_latency.h"

namespace ostrel::bench {

inline void RunTcpPingPong(benchmark::State& state, int callers) {
    const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd, 128);
    socklen_t len = sizeof a;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    constexpr size_t kFrame = 140;
    std::vector<int> clients;
    std::vector<std::thread> echo;
    for (int c = 0; c < callers; ++c) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients.push_back(fd);
        const int sfd = ::accept(lfd, nullptr, nullptr);
        echo.emplace_back([sfd] {
            uint8_t buf[kFrame];
            while (::recv(sfd, buf, kFrame, MSG_WAITALL) == static_cast<long>(kFrame))
                ::send(sfd, buf, kFrame, MSG_NOSIGNAL);
            ::close(sfd);
        });
    }
    std::vector<double> us;
    double secs = 0;
    for (auto _ : state) {
        secs += RunCallers(callers, 2000 / callers + 50, us, [&](int c, int) {
            uint8_t buf[kFrame] = {};
            ::send(clients[static_cast<size_t>(c)], buf, kFrame, MSG_NOSIGNAL);
            ::recv(clients[static_cast<size_t>(c)], buf, kFrame, MSG_WAITALL);
        });
    }
    for (int fd : clients) ::close(fd);
    for (auto& t : echo) t.join();
    ::close(lfd);
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ReportLatencies(state, us, secs);
}

}  // namespace ostrel::bench
