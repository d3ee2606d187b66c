#include "qerpc/rpctcpserver.h"

#include <algorithm>

#include "logs/qelog.h"
#include "mqtt/controlpacket.h"
#include "qerpc/packets/readers.h"
#include "qerpc/qetcp/bufreader.h"
#include "qerpc/stacktext.h"

namespace pellwin::qerpc {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

bool isMQTT(const std::string& scheme) { return scheme == "mqtt" || scheme == "mqtts"; }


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
      lisURL(std::move(url)),
      stop_(Context::WithCancel(Context::Background())) {}

RPCTCPServer::~RPCTCPServer() { Stop(); }

void RPCTCPServer::Stop() {
    stop_->Cancel();
    (void)TCPServer->Close();
    std::vector<qetcp::ConnectionPtr> open;
    {
        std::lock_guard<std::mutex> l(liveMu_);
        open.assign(live_.begin(), live_.end());
    }
    for (auto& c : open) (void)c->Close();
    waitHandlers();
}

bool RPCTCPServer::track(const qetcp::ConnectionPtr& conn, bool add) {
    std::lock_guard<std::mutex> l(liveMu_);
    if (!add) {
        live_.erase(conn);
        return true;
    }
    // Stop collects the live connections after it cancelled: one accepted
    // meanwhile is refused here rather than missed there.
    if (stop_->Done()) return false;
    live_.insert(conn);
    return true;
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
        if (!track(conn, true)) {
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

void RPCTCPServer::handleConnect(const qetcp::ConnectionPtr& conn) {
    auto log = logs::DefaultLog();
    log->Debugf("%s, handleConnect, new connect.", conn->String());
    const std::string name = conn->String();
    RPCConnPtr rc = conn;
    opened(conn, name);

    qetcp::BufReader in(*conn);
    std::optional<Error> exit;
    for (;;) {
        if (conn->HandleClose()->Done()) {
            exit = Error("conn.Ctx.Done()");
            break;
        }
        (void)conn->SetReadDeadline(nextDeadline());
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
    for (;;) {
        if (conn->HandleClose()->Done()) {
            exit = Error("conn.Ctx.Done()");
            break;
        }
        (void)conn->SetReadDeadline(nextDeadline());
        auto r = mqtt::ReadPacket(in);
        if (!r.ok()) {
            exit = Error::Format("mqtt.ReadPacket(), ts.ReadTimeout: %d, %s", ReadTimeout, r.error());
            break;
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
