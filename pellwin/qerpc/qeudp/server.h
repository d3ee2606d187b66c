// UDPServer: one UDP socket shared by many peers. A read task turns every
// new sender address into a virtual Connection (announced to Accept) and
// queues each datagram on its sender's connection; a write task sends what
// the virtual connections write; a close task drops closed connections from
// the table.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "qerpc/qeudp/connection.h"
#include "qerpc/sess/sess.h"

namespace pellwin::qeudp {

// Queue capacities and the table of one kind of server.
struct ServerShape {
    size_t newConn;
    size_t sendChan;
    size_t closeChan;
    bool shardedTable;
    int32_t limit;  // as Sessions: below 0 -> 100, 0 -> 10,000,000
};

class UDPServer {
public:
    // Use the constructors below; starts the three tasks.
    UDPServer(UDPSocketPtr socket, int port, const ServerShape& shape, std::string localAddr);
    ~UDPServer();  // Close, then joins the tasks
    UDPServer(const UDPServer&) = delete;
    UDPServer& operator=(const UDPServer&) = delete;

    // The next new virtual connection; "ctx.Done(), exit Accept: %s(%d)"
    // (localAddr, port) once the server is closed.
    Result<ConnectionPtr> Accept();
    // The same, waiting at most `wait`: an empty pointer when none came.
    Result<ConnectionPtr> AcceptFor(std::chrono::milliseconds wait);
    // Closes the socket (its error, and nothing else, when that fails), then
    // fires the server's signal: the tasks end, Accept fails and every
    // virtual connection's signal fires.
    Status Close();
    // Read time-out (s) of virtual connections made from now on (default 45).
    void SetReadTimeout(int64_t seconds) { readTimeout_.store(seconds); }
    int64_t ReadTimeout() const { return readTimeout_.load(); }
    const UDPSocketPtr& GetRawUDPConn() const { return conn_; }
    // A virtual connection for the address made now and filed (replacing an
    // entry of that address), not announced to Accept. A full table: the
    // connection together with the table's error.
    Result<ConnectionPtr> GetUDPConn(const udp::endpoint& remoteAddr);

    int Port() const { return port_; }
    const std::string& LocalAddrText() const { return localAddr_; }
    udp::endpoint LocalEndpoint() const { return conn_->LocalEndpoint(); }
    const ContextPtr& Ctx() const { return ctx_; }
    // Virtual connections in the table.
    int32_t Len() const { return conns_->Len(); }
    int32_t Limit() const { return conns_->Max(); }
    // New senders dropped because the table was full, since construction.
    uint64_t Refused() const { return refusedTotal_.load(); }

private:
    void readLoop();
    void writeLoop();
    void closeLoop();
    ConnectionPtr newVirtual(const udp::endpoint& remote);
    // One warning per interval for senders dropped while the table is full.
    void noteRefused(const std::string& key, const Error& why);

    const int port_;
    const ContextPtr ctx_;
    const UDPSocketPtr conn_;
    std::unique_ptr<sess::Sessions<ConnectionPtr>> conns_;
    Channel<ConnectionPtr> newConn_;
    const std::shared_ptr<CloseQueue> closeConn_;
    std::atomic<int64_t> readTimeout_{45};
    const std::shared_ptr<SendQueue> sendChan_;
    const std::string localAddr_;
    std::thread reader_;
    std::thread writer_;
    std::thread closer_;
    std::chrono::steady_clock::time_point refusedLogged_{};
    uint64_t refused_ = 0;  // read task only
    std::atomic<uint64_t> refusedTotal_{0};
    std::chrono::steady_clock::time_point skippedLogged_{};
    uint64_t skipped_ = 0;  // read task only
};

using UDPServerPtr = std::shared_ptr<UDPServer>;

// Listens on ip:port (an ip that does not parse: all local addresses).
Result<UDPServerPtr> NewUDPServer(const std::string& ip, int port, int32_t maxConn);

// The local address this host uses toward `remote` (host:port, IPv4), and a
// server on 0.0.0.0 at that port; at most 20 peers.
struct AdvServer {
    UDPServerPtr server;
    udp::endpoint local;
};
Result<AdvServer> NewUDPServerAdv(const std::string& remote);

}  // namespace pellwin::qeudp
