// RPCTCPServer: the qerpc server for stream listeners ("tcp", "tls", "mqtt",
// "mqtts"). One task per accepted connection reads packet after packet and
// hands each to the dispatcher in the server's mode. The tasks are bounded
// by a budget of open connections: a new connection on a full budget cuts
// the oldest one that has not yet sent a whole request, so that idle or
// half-sent sockets cannot lock real callers out; a connection must send
// its first whole request within a short time-out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "baselib/common/context.h"
#include "qerpc/qetcp/server.h"
#include "qerpc/qetcp/url.h"
#include "qerpc/serverhandlers.h"

namespace pellwin::qerpc {

class RPCTCPServer : public ServerHandlers {
public:
    RPCTCPServer(std::unique_ptr<qetcp::TCPServer> listener, qetcp::URL url, const ServerConfig& cfg = {});
    ~RPCTCPServer() override;

    std::unique_ptr<qetcp::TCPServer> TCPServer;
    // Read deadline per packet once the first whole request came, seconds;
    // 0 or less: none.
    int ReadTimeout = 180;
    // Most open connections; from the setting qerpc_tcp_max_connections.
    int32_t MaxConnections;
    // Time a new connection has for its first whole request (a TLS
    // handshake included); from qerpc_first_request_timeout_ms.
    std::chrono::milliseconds FirstRequestTimeout;

    // The accept loop on the calling task. It returns only once Stop has
    // closed the listener; accept failures are logged and retried after a
    // pause that grows from 5 ms to 1 s.
    Status Serve();
    // Closes the listener and the live connections and waits for every task
    // and pool job of this server.
    void Stop();

    // Connections whose handler runs.
    int32_t Count() const { return count.load(); }
    // Connections cut to make room, and refused on a budget full of
    // connections that all sent a request, since construction.
    uint64_t Evicted() const { return evicted_.load(); }
    uint64_t Refused() const { return refused_.load(); }
    std::string Addr() const { return TCPServer->Addr(); }
    const qetcp::URL& URL() const { return lisURL; }

private:
    void handleConnect(const qetcp::ConnectionPtr& conn);
    void handleMQTTConnect(const qetcp::ConnectionPtr& conn);
    struct Live {
        qetcp::ConnectionPtr conn;
        bool served = false;  // a whole request came
        bool cut = false;     // closed to make room
    };
    using LiveList = std::list<Live>;
    bool track(const qetcp::ConnectionPtr& conn, bool add);
    // Room for one more connection within the budget, cutting the oldest
    // unserved one when full; false: refuse the new one.
    bool makeRoom();
    void markServed(const qetcp::ConnectionPtr& conn);
    // The read deadline before the next packet: the first request's while
    // none came, then ReadTimeout's.
    qetcp::Deadline deadlineFor(bool served, qetcp::Deadline first) const;
    void noteCrowded(bool refused);
    // ConnectCB now, DisconnectCB as the close callback; both guarded.
    void opened(const qetcp::ConnectionPtr& conn, const std::string& name);
    qetcp::Deadline nextDeadline() const;

    std::atomic<int32_t> count{0};
    qetcp::URL lisURL;
    bool keepAlive = false;  // not consulted
    ContextPtr stop_;
    std::mutex liveMu_;
    std::condition_variable roomy_;
    LiveList live_;  // in accept order
    std::map<qetcp::ConnectionPtr, LiveList::iterator> liveAt_;
    std::atomic<uint64_t> evicted_{0};
    std::atomic<uint64_t> refused_{0};
    std::chrono::steady_clock::time_point crowdLogged_{};  // accept loop only
    uint64_t crowdEvicted_ = 0, crowdRefused_ = 0;
};

// A server on the URL's scheme: "tcp" (keep-alive off), "tls" and "mqtts"
// with the TLS settings, "mqtt"; others: "not support: %s".
Result<std::unique_ptr<RPCTCPServer>> NewRPCTCPServer(const std::string& url, qetcp::TLSServerConfig tls,
                                                      const ServerConfig& cfg = {});
// The listener for the URL's scheme.
Result<std::unique_ptr<qetcp::TCPServer>> newTCPServer(const qetcp::URL& url, qetcp::TLSServerConfig tls);

}  // namespace pellwin::qerpc
