// TCPServer: a TCP or TLS listener whose accepted sockets become Connections
// ("T" or "S"). Close ends a waiting Accept and frees the port.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "qerpc/qetcp/connection.h"
#include "qerpc/qetcp/tlsconfig.h"

namespace pellwin::qetcp {

class TCPServer {
public:
    TCPServer(tcp::acceptor acceptor, TLSServerConfig tls);
    ~TCPServer();
    TCPServer(const TCPServer&) = delete;
    TCPServer& operator=(const TCPServer&) = delete;

    // Keep-alive of accepted plain TCP sockets; off unless set.
    void SetKeepAlive(bool flag) { keepAlive_ = flag; }
    // The listening address, ip:port.
    std::string Addr() const { return addr_; }
    bool SSL() const { return tls_ != nullptr; }
    const std::string& CT() const { return ct_; }

    // Waits for the next connection. A TLS connection shakes hands on its
    // first read or write, on its own task, so a slow peer never holds Accept.
    Result<ConnectionPtr> Accept();
    // Ends a waiting Accept ("use of closed network connection") and
    // releases the listening socket. Again: the same text.
    Status Close();
    bool Closed() const;

private:
    Error acceptError(const std::string& reason) const;

    tcp::acceptor acceptor_;
    TLSServerConfig tls_;
    const std::string ct_;
    bool keepAlive_ = false;
    std::string addr_;
    int wakeFd_ = -1;
    mutable std::mutex mu_;
    std::condition_variable idle_;
    bool closed_ = false;
    bool accepting_ = false;
};

// Listens for TCP on host:port (port 0: any free port).
Result<std::unique_ptr<TCPServer>> NewTCPServer(const std::string& address);
// The same with TLS under the given settings, which must carry a certificate.
Result<std::unique_ptr<TCPServer>> NewTLSTCPServer(const std::string& address, TLSServerConfig tls);

}  // namespace pellwin::qetcp
