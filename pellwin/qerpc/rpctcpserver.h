// RPCTCPServer: the qerpc server for stream listeners ("tcp", "tls", "mqtt",
// "mqtts"). One task per accepted connection reads packet after packet and
// hands each to the dispatcher in the server's mode.
#pragma once

#include <atomic>
#include <memory>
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
    // Read deadline per packet, seconds; 0 or less: none.
    int ReadTimeout = 180;

    // The accept loop on the calling task. It returns only once Stop has
    // closed the listener; accept failures are logged and retried after a
    // pause that grows from 5 ms to 1 s.
    Status Serve();
    // Closes the listener and the live connections and waits for every task
    // and pool job of this server.
    void Stop();

    // Connections whose handler runs.
    int32_t Count() const { return count.load(); }
    std::string Addr() const { return TCPServer->Addr(); }
    const qetcp::URL& URL() const { return lisURL; }

private:
    void handleConnect(const qetcp::ConnectionPtr& conn);
    void handleMQTTConnect(const qetcp::ConnectionPtr& conn);
    bool track(const qetcp::ConnectionPtr& conn, bool add);
    // ConnectCB now, DisconnectCB as the close callback; both guarded.
    void opened(const qetcp::ConnectionPtr& conn, const std::string& name);
    qetcp::Deadline nextDeadline() const;

    std::atomic<int32_t> count{0};
    qetcp::URL lisURL;
    bool keepAlive = false;  // not consulted
    ContextPtr stop_;
    std::mutex liveMu_;
    std::set<qetcp::ConnectionPtr> live_;
};

// A server on the URL's scheme: "tcp" (keep-alive off), "tls" and "mqtts"
// with the TLS settings, "mqtt"; others: "not support: %s".
Result<std::unique_ptr<RPCTCPServer>> NewRPCTCPServer(const std::string& url, qetcp::TLSServerConfig tls,
                                                      const ServerConfig& cfg = {});
// The listener for the URL's scheme.
Result<std::unique_ptr<qetcp::TCPServer>> newTCPServer(const qetcp::URL& url, qetcp::TLSServerConfig tls);

}  // namespace pellwin::qerpc
