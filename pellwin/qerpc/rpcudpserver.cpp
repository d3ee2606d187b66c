#include "qerpc/rpcudpserver.h"

#include <mutex>

#include "logs/qelog.h"
#include "qerpc/packets/readers.h"
#include "qerpc/stacktext.h"

namespace pellwin::qerpc {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kLinger{2600};

std::mutex g_probeMu;
std::string g_probe = kDefaultRandUDPPortProbe;

}  // namespace

// The connection of one handler; pool jobs reach it only through here, and
// find it empty once the handler has gone.
struct RPCUDPServer::ConnCell {
    std::mutex mu;
    qeudp::ConnectionPtr conn;

    qeudp::ConnectionPtr Get() {
        std::lock_guard<std::mutex> l(mu);
        return conn;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(mu);
        conn.reset();
    }
};

RPCUDPServer::RPCUDPServer(qeudp::UDPServerPtr udp, std::string ip, int32_t port, int64_t timeout,
                           const ServerConfig& cfg)
    : ServerHandlers(cfg, true),
      UDPServer(std::move(udp)),
      UndialledCmds(std::make_shared<const std::set<uint64_t>>(DefaultUndialledCmds())),
      ctx(Context::WithCancel(Context::Background())),
      listenIP(std::move(ip)),
      listenPort(port),
      readTimeout(timeout) {
    mode.store(kModeGo);
    UDPServer->SetReadTimeout(readTimeout);
}

RPCUDPServer::~RPCUDPServer() {
    Stop();
    waitHandlers();
}

Result<RPCUDPServerPtr> NewRPCUDPServer(const std::string& ip, int port, int32_t maxConn, const ServerConfig& cfg) {
    auto udp = qeudp::NewUDPServer(ip, port, maxConn);
    if (!udp) return udp.error();
    return std::make_shared<RPCUDPServer>(std::move(udp).value(), ip, port, 45, cfg);
}

Result<RPCUDPServerPtr> NewRPCMulticastServer(const std::string& group, int port, int32_t maxConn,
                                              const ServerConfig& cfg) {
    auto udp = qeudp::NewMulticastServer(group, port, maxConn);
    if (!udp) return udp.error();
    return std::make_shared<RPCUDPServer>(std::move(udp).value(), group, port, 45, cfg);
}

void SetRandUDPPortProbe(const std::string& hostPort) {
    std::lock_guard<std::mutex> l(g_probeMu);
    g_probe = hostPort;
}

std::string RandUDPPortProbe() {
    std::lock_guard<std::mutex> l(g_probeMu);
    return g_probe;
}

Result<qeudp::udp::endpoint> GetRandUDPPort() {
    auto target = qeudp::ResolveUDP4(RandUDPPortProbe());
    if (!target) return target.error();
    // A connected UDP socket only picks its route and port; nothing is sent.
    auto probe = qeudp::UDPSocket::Dial(target.value());
    if (!probe) return probe.error();
    auto local = qeudp::ResolveUDP4(probe.value()->LocalAddr());
    (void)probe.value()->Close();
    return local;
}

Result<ConnectAndListen> NewRPCUDPConnectAndListen(ServicePtr svc, int32_t maxConn) {
    auto local = GetRandUDPPort();
    if (!local) return Error::Format("GetRandUDPPort(), %s", local.error());
    int port = local.value().port();
    auto udp = qeudp::NewUDPServer("0.0.0.0", port, maxConn);
    if (!udp) return udp.error();
    std::string ip = local.value().address().to_string();
    ServerConfig cfg;
    cfg.Service = std::move(svc);
    auto srv = std::make_shared<RPCUDPServer>(std::move(udp).value(), ip, port, 6, cfg);
    return ConnectAndListen{std::move(srv), ip, port};
}

void RPCUDPServer::Stop() {
    ctx->Cancel();
    (void)UDPServer->Close();
}

void RPCUDPServer::Serve() {
    normaliseMode();
    auto log = logs::DefaultLog();
    log->Infof("RPCUDPServer.Serve, uri: udp://%s:%d, mode: %d(0,order; 1, go; 2, worker), runing...", listenIP,
               listenPort, mode.load());
    while (!ctx->Done()) {
        auto c = UDPServer->Accept();
        if (!c) {
            log->Errorf("srv.Accept(), error: %s.", c.error());
            return;
        }
        (void)tasks_.SpawnLoop([this, conn = std::move(c).value()] { handleConnect(conn); });
    }
    log->Warnf("ts.ctx.Done(), exit readLoop.");
}

void RPCUDPServer::handleConnect(const qeudp::ConnectionPtr& conn) {
    auto log = logs::DefaultLog();
    auto cell = std::make_shared<ConnCell>();
    cell->conn = conn;
    const std::string remote = conn->RemoteAddr();
    RPCConnPtr rc = conn;
    log->Debugf("%s, handleConnect, new connect.", remote);
    count.fetch_add(1);
    if (ConnectCB) RunGuarded([&] { ConnectCB(rc); }, [&] { return remote; });
    if (DisconnectCB) {
        (void)conn->SetCloseCB([cb = DisconnectCB, remote](const RPCConnPtr& c) {
            RunGuarded([&] { cb(c); }, [&] { return remote; });
        });
    }
    std::optional<Error> exit;
    for (;;) {
        if (conn->Ctx()->Done()) {
            exit = Error("conn.Ctx.Done()");
            break;
        }
        Bytes key = conn->FixAESKey();
        Result<packets::PacketPtr> r = Error("");
        if (conn->AutoCrypt() && !key.empty()) {
            r = packets::ReadUDPPacketAdv(*conn, true, key);
        } else if (conn->AutoCrypt()) {
            r = packets::ReadUDPPacket(*conn);
        } else if (conn->GetReadRawPacket()) {
            r = packets::ReadRawPacket(*conn);
        } else {
            r = packets::ReadUDPPacketAdv(*conn, false, Bytes());
        }
        if (!r.ok()) {
            if (!r.error().isEof()) exit = Error::Format("packets.ReadUDPPacket(), %s", r.error());
            break;
        }
        dispatch(std::shared_ptr<packets::QEPacket>(std::move(r).value()), cell, rc, remote);
    }
    if (exit) {
        log->Debugf("%s, handleConnect exit, error: %s.", remote, *exit);
    } else {
        log->Infof("RPCUDPServer, UDP Close: %s.", remote);
    }
    auto st = conn->Close();
    if (!st) log->Debugf("RPCUDPServer, conn.Close(), %s.", st.error());
    // Still counted while it lingers; a stopping server does not wait.
    (void)ctx->WaitFor(kLinger);
    cell->Clear();
    count.fetch_sub(1);
}

void RPCUDPServer::dispatch(const std::shared_ptr<packets::QEPacket>& pkt, const std::shared_ptr<ConnCell>& cell,
                            const RPCConnPtr& conn, const std::string& remote) {
    auto handle = [this, remote](packets::QEPacket& p, const RPCConnPtr& c) {
        RunGuarded(
            [&] {
                if (PkgCB) {
                    (void)PkgCB(p, c);
                } else {
                    (void)handlePacket(p, c);
                }
            },
            [&] { return remote; });
    };
    switch (mode.load()) {
    case kModeOrder: handle(*pkt, conn); break;
    case kModeGo: (void)tasks_.Spawn([handle, pkt, conn] { handle(*pkt, conn); }); break;  // a refusal is logged
    case kModeWorker: {
        auto st = addPoolJob([handle, pkt, cell] {
            // The handler may have gone meanwhile: its connection too.
            if (auto c = cell->Get()) handle(*pkt, c);
        });
        if (!st) {
            logs::DefaultLog()->Warnf(PkgCB ? "ts.wp.AddWoker(ts.PkgCB), %s." : "ts.wp.AddWoker(ts.handlePacket), %s.",
                                      st.error());
        }
        break;
    }
    default: break;  // an unknown mode drops the packet
    }
}

Status RPCUDPServer::handlePacket(packets::QEPacket& pkt, const RPCConnPtr& conn) {
    Status st;
    if (pkt.Kind() == packets::PacketKind::Raw) {
        if (PreHookCB && !PreHookCB(pkt, conn)) return Ok();
        st = Error("not support pkg.(type)");
    } else {
        st = ServerHandlers::handlePacket(pkt, conn);
    }
    if (!st) logs::DefaultLog()->Errorf("%s, handlePacket, error: %s.", conn->RemoteAddr(), st.error());
    return st;
}

}  // namespace pellwin::qerpc
