// A client connection and the connection its listener accepted, over real
// loopback sockets, for the transport tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>

#include "qerpc/qetcp/client.h"
#include "qerpc/qetcp/server.h"
#include "qerpc/qetcp/tlsstream.h"

namespace pellwin::qetcp::testing {

struct Pair {
    std::unique_ptr<TCPServer> server;
    std::unique_ptr<ClientConn> client;
    ConnectionPtr accepted;

    ConnectionPtr dialled() const { return client->Current(); }
};

inline std::string portOf(const std::string& addr) { return addr.substr(addr.rfind(':') + 1); }

// Listens on 127.0.0.1:0 (with TLS settings when given), dials and accepts.
inline Pair MakePair(TLSServerConfig tls = nullptr, TLSClientConfig cli = {}) {
    Pair p;
    auto s = tls ? NewTLSTCPServer("127.0.0.1:0", tls) : NewTCPServer("127.0.0.1:0");
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().text());
    p.server = std::move(s).value();
    // A TLS server shakes hands on its first read or write; here at once.
    auto accepted = std::async(std::launch::async, [&]() -> Result<ConnectionPtr> {
        auto a = p.server->Accept();
        if (a.ok() && tls) {
            auto st = static_cast<TlsStream&>(a.value()->Socket()).Handshake(Clock::now() + std::chrono::seconds(5));
            if (!st) return st.error();
        }
        return a;
    });
    std::string scheme = tls ? "tls://" : "tcp://";
    p.client = std::make_unique<ClientConn>(scheme + p.server->Addr(), cli, std::chrono::seconds(3));
    auto st = p.client->Connect();
    EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().text());
    auto a = accepted.get();
    EXPECT_TRUE(a.ok());
    if (a.ok()) p.accepted = a.value();
    return p;
}

inline int KeepAliveOf(int fd) {
    int on = -1;
    socklen_t len = sizeof on;
    ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
    return on;
}

inline Bytes ReadExactly(RPCConn& c, size_t n) {
    Bytes out(n);
    size_t got = 0;
    while (got < n) {
        auto r = c.Read(out.data() + got, n - got);
        if (!r.ok()) break;
        got += r.value();
    }
    out.resize(got);
    return out;
}

}  // namespace pellwin::qetcp::testing
