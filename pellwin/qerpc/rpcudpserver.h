// RPCUDPServer: the qerpc server for datagram listeners. The UDP transport
// turns every new peer address into a virtual connection (a session). No
// session holds a thread: a datagram queued on one schedules a short job on
// the shared executor that reads what is queued and dispatches it with the
// servers' shared callbacks, default handlers and dispatch modes; the accept
// loop also ends sessions that went quiet. The same server can instead run
// the P2P accept loop (ServeP2P), whose peers each hold a task.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>
#include <memory>
#include <set>
#include <string>

#include "baselib/common/context.h"
#include "qerpc/qeudp/multicast.h"
#include "qerpc/serverhandlers.h"
#include "qerpc/udpcliconn.h"

namespace pellwin::qerpc {

class RPCUDPServer : public ServerHandlers {
public:
    // Use the constructors below. The server's read time-out is copied into
    // the transport now.
    RPCUDPServer(qeudp::UDPServerPtr udp, std::string listenIP, int32_t listenPort, int64_t readTimeout,
                 const ServerConfig& cfg = {});
    ~RPCUDPServer() override;  // Stop, then waits for every task and job

    qeudp::UDPServerPtr UDPServer;
    // Command ids that peers nobody dialled may send on ServeP2P connections.
    std::shared_ptr<const std::set<uint64_t>> UndialledCmds;

    // The accept loop on the calling task; returns once the server stopped
    // or its accept failed.
    void Serve();
    // Cancels the server and closes the transport (its connections end,
    // a waiting accept fails). Does not wait; safe from the server's tasks.
    void Stop();

    // P2P face: accepts connections of undialled peers and reads each with
    // the P2P receive loop.
    void ServeP2P();
    // The connection to an address on the server's socket, its P2P receive
    // loop running.
    Result<UDPCliConnPtr> GetP2PConn(const std::string& remote, int maxBufSize);

    // Sessions open, and those that ended cleanly during their 2.6 s linger;
    // a session whose first datagram does not parse is not kept at all.
    int32_t Count() const { return count.load(); }
    const std::string& ListenIP() const { return listenIP; }
    int32_t ListenPort() const { return listenPort; }
    int64_t ReadTimeout() const { return readTimeout; }
    const ContextPtr& Ctx() const { return ctx; }

    // The built-in dispatcher of this server: no special case for raw
    // packets; a handler's error is logged here.
    Status handlePacket(packets::QEPacket& pkt, const RPCConnPtr& conn) override;

private:
    struct ConnCell;
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;
    void handleConnect(const qeudp::ConnectionPtr& conn);
    void schedule(const SessionPtr& s);
    void drain(const SessionPtr& s);
    void finish(const SessionPtr& s, const std::optional<Error>& exit, bool linger);
    // Ends quiet and closed sessions and lingers that are over; all of
    // them once the server stops.
    void sweep(bool all);
    void dispatch(const std::shared_ptr<packets::QEPacket>& pkt, const std::shared_ptr<ConnCell>& cell,
                  const RPCConnPtr& conn, const std::string& remote, const std::shared_ptr<std::atomic<int>>& inflight);
    void handleP2PConnect(const UDPCliConnPtr& conn);
    UDPCliConnPtr makeP2PCliConn(const qeudp::ConnectionPtr& vconn, int maxBufSize, bool undialled);

    const ContextPtr ctx;
    const std::string listenIP;
    const int32_t listenPort;
    const int64_t readTimeout;
    std::atomic<int32_t> count{0};
    std::mutex sessMu_;
    std::set<SessionPtr> sessions_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, SessionPtr>> lingering_;
};

using RPCUDPServerPtr = std::shared_ptr<RPCUDPServer>;

// A server on ip:port with at most maxConn peers (see qeudp::NewUDPServer).
Result<RPCUDPServerPtr> NewRPCUDPServer(const std::string& ip, int port, int32_t maxConn, const ServerConfig& cfg = {});
// The same over a multicast listener (an empty group: the default group).
Result<RPCUDPServerPtr> NewRPCMulticastServer(const std::string& group, int port, int32_t maxConn,
                                              const ServerConfig& cfg = {});

// The endpoint GetRandUDPPort aims its probe at (nothing is sent to it): a
// setting of the agent's configuration, by default a public resolver.
constexpr const char* kDefaultRandUDPPortProbe = "1.1.1.1:53";
void SetRandUDPPortProbe(const std::string& hostPort);
std::string RandUDPPortProbe();

// The local address and free port the system picks toward the probe
// endpoint, found without sending anything.
Result<qeudp::udp::endpoint> GetRandUDPPort();

// A server on 0.0.0.0 at a free port, read time-out 6 s, with the local
// interface address under which this host reaches out.
struct ConnectAndListen {
    RPCUDPServerPtr server;
    std::string ip;
    int port = 0;
};
Result<ConnectAndListen> NewRPCUDPConnectAndListen(ServicePtr svc, int32_t maxConn);

}  // namespace pellwin::qerpc
