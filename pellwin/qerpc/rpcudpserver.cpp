#include "qerpc/rpcudpserver.h"

#include <mutex>

#include "logs/qelog.h"
#include "lowutil/boundedtext.h"
#include "qerpc/packets/readers.h"
#include "qerpc/stacktext.h"

namespace pellwin::qerpc {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kLinger{2600};
// How often the accept loop looks for quiet sessions and ended lingers.
constexpr milliseconds kSweepEvery{200};
// Packets one drain job reads before it lets another session have the thread.
constexpr int kDrainBatch = 64;
// Packet tasks of one session queued or running at once (dispatch mode 1).
constexpr int kSessionTasks = 64;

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
    // Sessions left by a Serve that never ran its last sweep: their
    // datagram callbacks point here.
    sweep(true);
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
    bool stopped = true;
    while (!ctx->Done()) {
        auto c = UDPServer->AcceptFor(kSweepEvery);
        if (!c) {
            log->Errorf("srv.Accept(), error: %s.", c.error());
            stopped = false;
            break;
        }
        if (c.value()) handleConnect(c.value());
        sweep(false);
    }
    if (stopped) log->Warnf("ts.ctx.Done(), exit readLoop.");
    sweep(true);
}

// A session's state between its jobs. `scheduled` is set while a drain job
// is posted or running, so a session has at most one at a time and its
// packets keep their order.
struct RPCUDPServer::Session {
    qeudp::ConnectionPtr conn;
    std::shared_ptr<ConnCell> cell;
    RPCConnPtr rc;
    std::string remote;
    std::atomic<bool> scheduled{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> parsedOne{false};
    std::atomic<int64_t> lastNs{0};
    std::shared_ptr<std::atomic<int>> inflight = std::make_shared<std::atomic<int>>(0);  // its packet tasks
};

namespace {
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void RPCUDPServer::handleConnect(const qeudp::ConnectionPtr& conn) {
    auto log = logs::DefaultLog();
    auto s = std::make_shared<Session>();
    s->conn = conn;
    s->cell = std::make_shared<ConnCell>();
    s->cell->conn = conn;
    s->remote = conn->RemoteAddr();
    s->rc = conn;
    s->lastNs.store(nowNs());
    log->Debugf("%s, handleConnect, new connect.", s->remote);
    count.fetch_add(1);
    {
        std::lock_guard<std::mutex> l(sessMu_);
        sessions_.insert(s);
    }
    if (ConnectCB) RunGuarded([&] { ConnectCB(s->rc); }, [&] { return s->remote; });
    if (DisconnectCB) {
        (void)conn->SetCloseCB([cb = DisconnectCB, remote = s->remote](const RPCConnPtr& c) {
            RunGuarded([&] { cb(c); }, [&] { return remote; });
        });
    }
    std::weak_ptr<Session> weak = s;
    conn->SetDatagramCB([this, weak] {
        if (auto live = weak.lock()) schedule(live);
    });
    // The first datagram was queued before the connection was announced.
    schedule(s);
}

void RPCUDPServer::schedule(const SessionPtr& s) {
    if (s->ended.load() || s->scheduled.exchange(true)) return;
    // A refusal (executor full) leaves the datagrams queued for the next one.
    if (!tasks_.Spawn([this, s] { drain(s); })) s->scheduled.store(false);
}

void RPCUDPServer::drain(const SessionPtr& s) {
    const auto& conn = s->conn;
    for (int round = 0;; ++round) {
        for (int n = 0; n < kDrainBatch && conn->Queued() > 0; ++n) {
            if (s->ended.load()) return;
            if (conn->Ctx()->Done()) {
                finish(s, Error("conn.Ctx.Done()"), true);
                return;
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
                if (r.error().isEof()) {
                    finish(s, std::nullopt, true);
                } else {
                    // Garbage from a sender never understood is not worth
                    // a session: it goes at once.
                    finish(s, Error::Format("packets.ReadUDPPacket(), %s", r.error()), s->parsedOne.load());
                }
                return;
            }
            s->parsedOne.store(true);
            s->lastNs.store(nowNs());
            dispatch(std::shared_ptr<packets::QEPacket>(std::move(r).value()), s->cell, s->rc, s->remote, s->inflight);
        }
        if (conn->Queued() > 0) {
            // A busy sender yields its thread to the others between batches.
            s->scheduled.store(false);
            schedule(s);
            return;
        }
        s->scheduled.store(false);
        // A datagram queued after the look above found the flag still set.
        if (conn->Queued() == 0 || s->scheduled.exchange(true)) return;
    }
}

void RPCUDPServer::finish(const SessionPtr& s, const std::optional<Error>& exit, bool linger) {
    if (s->ended.exchange(true)) return;
    auto log = logs::DefaultLog();
    if (exit) {
        log->Debugf("%s, handleConnect exit, error: %s.", s->remote, *exit);
    } else {
        log->Infof("RPCUDPServer, UDP Close: %s.", s->remote);
    }
    s->conn->SetDatagramCB(nullptr);
    auto st = s->conn->Close();
    if (!st) log->Debugf("RPCUDPServer, conn.Close(), %s.", st.error());
    std::lock_guard<std::mutex> l(sessMu_);
    sessions_.erase(s);
    // Still counted while it lingers; a stopping server does not wait.
    if (linger && !ctx->Done()) {
        lingering_.emplace_back(std::chrono::steady_clock::now() + kLinger, s);
        return;
    }
    s->cell->Clear();
    count.fetch_sub(1);
}

void RPCUDPServer::sweep(bool all) {
    std::vector<std::pair<SessionPtr, std::optional<Error>>> ending;
    std::vector<SessionPtr> waiting;
    const int64_t now = nowNs();
    {
        std::lock_guard<std::mutex> l(sessMu_);
        for (const auto& s : sessions_) {
            const int64_t quietNs = now - s->lastNs.load();
            const int64_t limitNs = s->conn->ReadTimeoutSec() * 1000000000LL;
            if (all || s->conn->Ctx()->Done()) {
                ending.emplace_back(s, Error("conn.Ctx.Done()"));
            } else if (quietNs >= limitNs && s->conn->Queued() == 0 && !s->scheduled.load()) {
                ending.emplace_back(s, Error::Format("read timeout %d(sec), %s", s->conn->ReadTimeoutSec(), s->remote));
            } else if (s->conn->Queued() > 0 && !s->scheduled.load()) {
                // Its drain job was refused by a full executor: asked again.
                waiting.push_back(s);
            }
        }
        auto t = std::chrono::steady_clock::now();
        for (auto it = lingering_.begin(); it != lingering_.end();) {
            if (all || it->first <= t) {
                it->second->cell->Clear();
                count.fetch_sub(1);
                it = lingering_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& [s, why] : ending) finish(s, why, !all);
    for (auto& s : waiting) schedule(s);
}

void RPCUDPServer::dispatch(const std::shared_ptr<packets::QEPacket>& pkt, const std::shared_ptr<ConnCell>& cell,
                            const RPCConnPtr& conn, const std::string& remote,
                            const std::shared_ptr<std::atomic<int>>& inflight) {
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
    case kModeGo: {
        // One flooding sender must not fill the executor's queue for all:
        // past its share of tasks its packets run on its drain job, which
        // then leaves the rest of its flood to its own queue's limit.
        if (inflight->fetch_add(1) >= kSessionTasks) {
            inflight->fetch_sub(1);
            handle(*pkt, conn);
            break;
        }
        auto st = tasks_.Spawn([handle, pkt, conn, inflight] {
            handle(*pkt, conn);
            inflight->fetch_sub(1);
        });
        if (!st) {
            inflight->fetch_sub(1);
            handle(*pkt, conn);
        }
        break;
    }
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
    if (!st) {
        logs::DefaultLog()->Errorf("%s, handlePacket, error: %s.", conn->RemoteAddr(),
                                  lowutil::LogValue(st.error().text()));
    }
    return st;
}

}  // namespace pellwin::qerpc
