#include "qerpc/rpctcpserver.h"

#include <algorithm>

#include "logs/qelog.h"
#include "mqtt/controlpacket.h"
#include "qerpc/listenerlimits.h"
#include "qerpc/packets/readers.h"
#include "qerpc/qetcp/bufreader.h"
#include "qerpc/stacktext.h"

namespace pellwin::qerpc {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

bool isMQTT(const std::string& scheme) { return scheme == "mqtt" || scheme == "mqtts"; }

// A crowd of connections on a full budget logs once in this while.
constexpr seconds kCrowdLogEvery{10};
// How long the accept loop waits for a cut connection's task to end, so
// that the tasks never outnumber the budget.
constexpr milliseconds kCutWait{2000};


}  // namespace

Result<std::unique_ptr<qetcp::TCPServer>> newTCPServer(const qetcp::URL& url, qetcp::TLSServerConfig tls) {
    if (url.Scheme == "tcp") {
        auto s = qetcp::NewTCPServer(url.Host);
        if (s) s.value()->SetKeepAlive(false);
        return s;
    }
    if (url.Scheme == "mqtt") return qetcp::NewTCPServer(url.Host);
    if (url.Scheme == "tls" || url.Scheme == "mqtts") return qetcp::NewTLSTCPServer(url.Host, std::move(tls));
    return Error::Format("not support: %s", url.Scheme);
}

Result<std::unique_ptr<RPCTCPServer>> NewRPCTCPServer(const std::string& url, qetcp::TLSServerConfig tls,
                                                      const ServerConfig& cfg) {
    auto u = qetcp::ParseURL(url);
    if (!u) return u.error();
    auto listener = newTCPServer(u.value(), std::move(tls));
    if (!listener) return listener.error();
    return std::make_unique<RPCTCPServer>(std::move(listener).value(), u.value(), cfg);
}

RPCTCPServer::RPCTCPServer(std::unique_ptr<qetcp::TCPServer> listener, qetcp::URL url, const ServerConfig& cfg)
    : ServerHandlers(cfg),
      TCPServer(std::move(listener)),
      MaxConnections(TCPMaxConnections()),
      FirstRequestTimeout(qerpc::FirstRequestTimeout()),
      lisURL(std::move(url)),
      stop_(Context::WithCancel(Context::Background())) {}

RPCTCPServer::~RPCTCPServer() { Stop(); }

void RPCTCPServer::Stop() {
    stop_->Cancel();
    (void)TCPServer->Close();
    std::vector<qetcp::ConnectionPtr> open;
    {
        std::lock_guard<std::mutex> l(liveMu_);
        for (const auto& e : live_) open.push_back(e.conn);
    }
    for (auto& c : open) (void)c->Close();
    waitHandlers();
}

bool RPCTCPServer::track(const qetcp::ConnectionPtr& conn, bool add) {
    std::lock_guard<std::mutex> l(liveMu_);
    if (!add) {
        auto at = liveAt_.find(conn);
        if (at != liveAt_.end()) {
            live_.erase(at->second);
            liveAt_.erase(at);
        }
        roomy_.notify_all();
        return true;
    }
    // Stop collects the live connections after it cancelled: one accepted
    // meanwhile is refused here rather than missed there.
    if (stop_->Done()) return false;
    live_.push_back(Live{conn});
    liveAt_[conn] = std::prev(live_.end());
    return true;
}

void RPCTCPServer::markServed(const qetcp::ConnectionPtr& conn) {
    std::lock_guard<std::mutex> l(liveMu_);
    auto at = liveAt_.find(conn);
    if (at != liveAt_.end()) at->second->served = true;
}

bool RPCTCPServer::makeRoom() {
    const size_t budget = static_cast<size_t>(std::max<int32_t>(1, MaxConnections));
    std::unique_lock<std::mutex> l(liveMu_);
    while (live_.size() >= budget) {
        qetcp::ConnectionPtr victim;
        size_t cutting = 0;
        for (auto& e : live_) {
            if (e.cut) {
                ++cutting;
            } else if (!e.served && !victim) {
                e.cut = true;
                victim = e.conn;
            }
        }
        if (!victim && cutting == 0) {
            // Every open connection sent a request: they are callers, and
            // the new one waits for none of them.
            l.unlock();
            refused_.fetch_add(1);
            noteCrowded(true);
            return false;
        }
        if (victim) {
            l.unlock();
            evicted_.fetch_add(1);
            noteCrowded(false);
            (void)victim->Close();  // wakes its task, which then leaves the list
            l.lock();
        }
        // Cut ones leave as their tasks end; a task that does not end in
        // time (a callback that holds it) does not hold the listener.
        if (!roomy_.wait_for(l, kCutWait, [&] { return live_.size() < budget || stop_->Done(); })) {
            l.unlock();
            refused_.fetch_add(1);
            noteCrowded(true);
            return false;
        }
        if (stop_->Done()) return false;
    }
    return true;
}

void RPCTCPServer::noteCrowded(bool refused) {
    ++(refused ? crowdRefused_ : crowdEvicted_);
    auto now = std::chrono::steady_clock::now();
    if (crowdLogged_ != std::chrono::steady_clock::time_point{} && now - crowdLogged_ < kCrowdLogEvery) return;
    logs::DefaultLog()->Warnf("RPCTCPServer, %s, connections full (%d): cut before a request: %d, refused: %d.",
                              lisURL.String(), static_cast<int64_t>(MaxConnections),
                              static_cast<int64_t>(crowdEvicted_), static_cast<int64_t>(crowdRefused_));
    crowdLogged_ = now;
    crowdEvicted_ = 0;
    crowdRefused_ = 0;
}

Status RPCTCPServer::Serve() {
    normaliseMode();
    auto log = logs::DefaultLog();
    log->Infof("RPCTCPServer.Serve, uri: %s, mode: %d(0,order; 1, go; 2, worker), runing...", lisURL.String(),
               mode.load());
    const bool mqtt = isMQTT(lisURL.Scheme);
    auto pause = milliseconds(0);
    for (;;) {
        auto r = TCPServer->Accept();
        if (!r) {
            if (TCPServer->Closed()) return r.error();
            log->Warnf("srv.Accept(), error: %s.", r.error());
            // Without a pause a lasting failure (descriptors used up) spins.
            pause = std::min(milliseconds(1000), pause.count() ? pause * 2 : milliseconds(5));
            if (stop_->WaitFor(pause)) return r.error();
            continue;
        }
        pause = milliseconds(0);
        qetcp::ConnectionPtr conn = std::move(r).value();
        if (!makeRoom() || !track(conn, true)) {
            (void)conn->Close();
            continue;
        }
        (void)tasks_.SpawnLoop([this, conn, mqtt] {
            count.fetch_add(1);
            if (mqtt) {
                handleMQTTConnect(conn);
            } else {
                handleConnect(conn);
            }
            count.fetch_sub(1);
            track(conn, false);
        });
    }
}

void RPCTCPServer::opened(const qetcp::ConnectionPtr& conn, const std::string& name) {
    if (ConnectCB) RunGuarded([&] { ConnectCB(conn); }, [&] { return name; });
    if (DisconnectCB) {
        (void)conn->SetCloseCB([cb = DisconnectCB, name](const RPCConnPtr& c) {
            RunGuarded([&] { cb(c); }, [&] { return name; });
        });
    }
}

qetcp::Deadline RPCTCPServer::nextDeadline() const {
    // 0 or less means none: a time-out of 0 would end every connection at once.
    return ReadTimeout > 0 ? qetcp::Clock::now() + seconds(ReadTimeout) : qetcp::kNoDeadline;
}

qetcp::Deadline RPCTCPServer::deadlineFor(bool served, qetcp::Deadline first) const {
    if (!served) return first;
    return nextDeadline();
}

void RPCTCPServer::handleConnect(const qetcp::ConnectionPtr& conn) {
    auto log = logs::DefaultLog();
    log->Debugf("%s, handleConnect, new connect.", conn->String());
    const std::string name = conn->String();
    RPCConnPtr rc = conn;
    opened(conn, name);

    qetcp::BufReader in(*conn);
    std::optional<Error> exit;
    // Silence and a first frame whose rest never comes end here.
    const qetcp::Deadline first = qetcp::Clock::now() + FirstRequestTimeout;
    bool served = false;
    for (;;) {
        if (conn->HandleClose()->Done()) {
            exit = Error("conn.Ctx.Done()");
            break;
        }
        (void)conn->SetReadDeadline(deadlineFor(served, first));
        Bytes key = conn->FixAESKey();
        Result<packets::PacketPtr> r = Error("");
        if (conn->AutoCrypt() && !key.empty()) {
            r = packets::ReadTCPPacketAdv(in, true, key);
        } else if (conn->AutoCrypt()) {
            r = packets::ReadTCPPacket(in);
        } else if (conn->GetReadRawPacket()) {
            r = packets::ReadRawPacket(in);
        } else {
            r = packets::ReadTCPPacketAdv(in, false, Bytes());
        }
        if (!r.ok()) {
            if (!r.error().isEof()) exit = Error::Format("ts.ReadTimeout: %d, %s", ReadTimeout, r.error());
            break;
        }
        if (!served) {
            served = true;
            markServed(conn);
        }
        dispatchByMode(std::shared_ptr<packets::QEPacket>(std::move(r).value()), rc);
    }
    if (exit) log->Debugf("%s, handleConnect exit, error: %s.", name, *exit);
    (void)conn->Close();
}

void RPCTCPServer::handleMQTTConnect(const qetcp::ConnectionPtr& conn) {
    auto log = logs::DefaultLog();
    (void)conn->SetCT("M");
    log->Debugf("%s, handleMQTTConnect, new connect.", conn->String());
    const std::string name = conn->String();
    RPCConnPtr rc = conn;
    opened(conn, name);

    qetcp::BufReader in(*conn);
    Error exit("");
    const qetcp::Deadline first = qetcp::Clock::now() + FirstRequestTimeout;
    bool served = false;
    for (;;) {
        if (conn->HandleClose()->Done()) {
            exit = Error("conn.Ctx.Done()");
            break;
        }
        (void)conn->SetReadDeadline(deadlineFor(served, first));
        auto r = mqtt::ReadPacket(in);
        if (!r.ok()) {
            exit = Error::Format("mqtt.ReadPacket(), ts.ReadTimeout: %d, %s", ReadTimeout, r.error());
            break;
        }
        if (!served) {
            served = true;
            markServed(conn);
        }
        if (!MQTTCB) {
            log->Warnf("not set MQTTCB.");
            continue;
        }
        auto pkt = std::make_shared<mqtt::ControlPacket>(std::move(r).value());
        auto run = [cb = MQTTCB, pkt, rc, name] { RunGuarded([&] { cb(*pkt, rc); }, [&] { return name; }); };
        if (RunTK) {
            auto st = addPoolJob(std::move(run));
            if (!st) log->Warnf("ts.wp.AddWoker(), %s.", st.error());
        } else {
            run();
        }
    }
    log->Warnf("%s, handleConnect exit, error: %s.", name, exit);
    (void)conn->Close();
}

}  // namespace pellwin::qerpc
