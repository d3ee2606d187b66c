#include "qerpc/rpcloopserver.h"

#include "logs/qelog.h"
#include "lowutil/boundedtext.h"
#include "qerpc/packets/readers.h"
#include "qerpc/stacktext.h"

namespace pellwin::qerpc {
namespace {

constexpr int32_t kSessLimit = 10000000;
constexpr const char* kName = "RPCLoopServer";

}  // namespace

RPCLoopServer::RPCLoopServer(qetcp::URL url, int64_t readTimeoutSec, timingwheel::TimingWheel* wheel,
                             const ServerConfig& cfg)
    : ServerHandlers(cfg, true),
      ReadTimeout(readTimeoutSec), sess(sess::NewSessions<qeloop::ConnectionPtr>(kSessLimit)), idleWheel(wheel),
      lisURL(std::move(url)) {
    sess->UseCmap(true);
    SetPktMode(kModeGo);
}

RPCLoopServer::~RPCLoopServer() {
    Stop();
    waitHandlers();
    // Adapters still listed (datagram peers, a server never served) are shut
    // without their callback, so an idle check that comes later finds them
    // closed and never reaches this server.
    std::vector<qeloop::ConnectionPtr> left;
    sess->RangeMap([&](const std::string&, const qeloop::ConnectionPtr& a) {
        left.push_back(a);
        return true;
    });
    for (auto& a : left) (void)a->CloseNoCallcb();
}

Result<std::unique_ptr<RPCLoopServer>> NewRPCLoopServer(const std::string& url, int64_t readTimeoutSec,
                                                        timingwheel::TimingWheel* idleWheel,
                                                        const ServerConfig& cfg) {
    auto u = qetcp::ParseURL(url);
    if (!u) return u.error();
    auto s = std::make_unique<RPCLoopServer>(u.value(), readTimeoutSec, idleWheel, cfg);
    auto st = s->checkURL();
    if (!st) return Result<std::unique_ptr<RPCLoopServer>>(std::move(s), st.error());
    return s;
}

Status RPCLoopServer::checkURL() {
    if (lisURL.Scheme == "tcp") {
        ct = "T";
    } else if (lisURL.Scheme == "udp") {
        ct = "U";
    } else if (lisURL.Scheme == "mqtt") {
        ct = "M";
    } else {
        return Error::Format("not support: %s", lisURL.Scheme);
    }
    return Ok();
}

void RPCLoopServer::SetReadTimeout(int64_t sec) {
    if (sec > 10 && sec < 900) ReadTimeout = sec;
}

void RPCLoopServer::ProfHandle(RpcProf& prof) {
    RPCErrorCB = prof.ErrorCallBack();
    RPCProfCB = prof.ProfCallBack();
}

Status RPCLoopServer::Serve() {
    normaliseMode();
    auto log = logs::DefaultLog();
    log->Infof("%s.Serve, uri: %s, mode: %d(0,order; 1, go; 2, worker), short: %v, runing...", kName,
               lisURL.String(), GetMode(), ShortConn);
    qeloop::Options opts;
    opts.Multicore = true;
    if (lisURL.Scheme == "tcp") {
        opts.NumEventLoop = AvailableCpus();
        opts.ReusePort = true;
    } else if (lisURL.Scheme != "udp") {
        log->Errorf("%s, not support: %s.", kName, lisURL.String());
        return Ok();
    }
    auto st = qeloop::Run(*this, lisURL.String(), opts);
    if (!st) log->Errorf("%s.Serve, uri: %s, engine run error: %s.", kName, lisURL.String(), st.error());
    return st;
}

void RPCLoopServer::Stop() {
    {
        std::lock_guard<std::mutex> l(engMu_);
        stopAsked_ = true;
        if (eng) eng->Stop();
    }
    if (wp) wp->Stop();
}

std::string RPCLoopServer::Addr() const {
    std::lock_guard<std::mutex> l(engMu_);
    return eng ? eng->Addr() : std::string();
}

qeloop::Action RPCLoopServer::OnBoot(qeloop::Engine& e) {
    std::lock_guard<std::mutex> l(engMu_);
    eng = &e;
    return stopAsked_ ? qeloop::Action::Shutdown : qeloop::Action::None;
}

void RPCLoopServer::OnShutdown(qeloop::Engine&) {
    if (wp) wp->Stop();
    logs::DefaultLog()->Debugf("%s: %s, workerPool is release, OnShutdown is Call.", kName, lisURL.String());
    std::lock_guard<std::mutex> l(engMu_);
    eng = nullptr;
}

std::string RPCLoopServer::getConnid(const qeloop::LoopConnPtr& c) const {
    auto log = logs::DefaultLog();
    try {
        if (!c->LocalAddr()) {
            log->Warnf("panic, c.LocalAddr() is nil.");
            return "";
        }
        if (!c->RemoteAddr()) {
            log->Warnf("panic, c.RemoteAddr() is nil.");
            return "";
        }
        return Sprintf("%s-%s-%s", ct, c->LocalAddr()->str, c->RemoteAddr()->str);
    } catch (...) {
        log->Warnf("panic, Stack:\n%s", StackText());
    }
    return "";
}

Result<qeloop::ConnectionPtr> RPCLoopServer::getConn(const qeloop::LoopConnPtr& c, const char* caller) {
    std::string id = getConnid(c);
    if (id.empty()) return qeloop::ConnectionPtr();
    auto found = sess->Get(id);
    if (found.ok()) {
        found.value()->UpdateActiveTime();
        return found.value();
    }
    logs::DefaultLog()->Debugf("%s, qeloop.NewConnection, connid: %s, count: %d.", caller, id, sess->Len());
    if (ShortConn) {
        // No bookkeeping: no idle timer, no table entry, no callbacks.
        auto a = qeloop::NewConnection(c, ct, id, 0, nullptr);
        a->UpdateActiveTime();
        return a;
    }
    auto a = qeloop::NewConnection(c, ct, id, ReadTimeout, idleWheel);
    (void)a->SetCloseCB([this](const qeloop::ConnectionPtr& x) { serverDisconnCB(x); });
    auto pushed = sess->Push(id, a);
    a->UpdateActiveTime();
    if (!pushed.ok()) return Result<qeloop::ConnectionPtr>(a, pushed.error());
    return a;
}

void RPCLoopServer::serverDisconnCB(const qeloop::ConnectionPtr& a) {
    if (ShortConn) return;
    logs::DefaultLog()->Debugf("connid: %s, Close, count: %d.", a->GetConnid(), sess->Len());
    sess->Remove(a->GetConnid());
    if (DisconnectCB) {
        RPCConnPtr rc = a;
        RunGuarded([&] { DisconnectCB(rc); }, [&] { return a->GetConnid(); });
    }
}

std::pair<Bytes, qeloop::Action> RPCLoopServer::OnOpen(const qeloop::LoopConnPtr& c) {
    if (ShortConn) return {{}, qeloop::Action::None};
    if (ConnectCB) {
        auto r = getConn(c, "OnOpen");
        if (!r.ok()) return {{}, qeloop::Action::Close};
        if (r.value()) {
            RPCConnPtr rc = r.value();
            RunGuarded([&] { ConnectCB(rc); }, [&] { return rc->LogPre(); });
        }
    } else {
        (void)getConn(c, "OnOpened");
    }
    return {{}, qeloop::Action::None};
}

qeloop::Action RPCLoopServer::OnClose(const qeloop::LoopConnPtr& c, const std::optional<Error>&) {
    if (ShortConn) return qeloop::Action::None;
    std::string id = getConnid(c);
    if (id.empty()) return qeloop::Action::None;
    auto found = sess->Get(id);
    if (!found.ok()) return qeloop::Action::None;
    // The idle check may be closing the same adapter on the wheel's thread:
    // the close callback (serverDisconnCB) runs once under the adapter's
    // lock, whichever comes first, so DisconnectCB runs once. The engine
    // connection is already closed; closing it again does nothing.
    (void)found.value()->Close();
    return qeloop::Action::None;
}

std::string RPCLoopServer::closeLine(const qeloop::LoopConnPtr& c) const {
    return c->RemoteAddr() ? c->RemoteAddr()->str : std::string();
}

qeloop::Action RPCLoopServer::OnTraffic(const qeloop::LoopConnPtr& c) {
    auto r = getConn(c, "OnTraffic");
    if (!r.ok() || !r.value()) return qeloop::Action::Close;
    if (ct == "U") return datagramTraffic(c, r.value());
    return streamTraffic(c, r.value());
}

qeloop::Action RPCLoopServer::streamTraffic(const qeloop::LoopConnPtr& c, const qeloop::ConnectionPtr& a) {
    auto log = logs::DefaultLog();
    // Every complete frame of this event, so a peer that sent its last
    // frames together is not left waiting for a read that never comes.
    for (;;) {
        PktBuffer pb = codec.ReadPktBuffer(*c);
        if (pb.close) {
            log->Warnf("%s-%s, OnTraffic, close connection: %s.", ct, closeLine(c), *pb.err);
            return qeloop::Action::Close;
        }
        if (pb.err) return qeloop::Action::None;  // incomplete: wait for more
        BytesReader br(pb.frame);
        auto p = packets::ReadTCPPacket(br);
        if (!p.ok()) {
            // The frame is out of the buffer; without a packet there is
            // nothing to dispatch, and the next frame may be sound.
            log->Debugf("%s-%s, OnTraffic, drop frame: %s.", ct, closeLine(c), p.error());
            continue;
        }
        dispatchByMode(std::shared_ptr<packets::QEPacket>(std::move(p).value()), a);
        if (c->Closed() || a->IsClose()) return qeloop::Action::None;
    }
}

qeloop::Action RPCLoopServer::datagramTraffic(const qeloop::LoopConnPtr& c, const qeloop::ConnectionPtr& a) {
    auto log = logs::DefaultLog();
    a->ResetConn(c);
    auto all = c->Peek(qeloop::Inbound::kAll);
    if (!all) {
        log->Warnf("%s-%s, OnTraffic, %s.", ct, a->String(), all.error());
        return qeloop::Action::None;
    }
    Bytes data(all.value().data, all.value().data + all.value().size);
    (void)c->Discard(data.size());
    auto p = packets::UnpackUDPQERPC(data);
    if (!p.ok()) {
        log->Warnf("%s-%s, OnTraffic, close connection: %s.", ct, closeLine(c), p.error());
        return qeloop::Action::Close;
    }
    dispatchByMode(std::shared_ptr<packets::QEPacket>(std::move(p).value()), a);
    return qeloop::Action::None;
}

Status RPCLoopServer::handlePacket(packets::QEPacket& pkt, const RPCConnPtr& conn) {
    Status st = Ok();
    if (pkt.Kind() == packets::PacketKind::Raw) {
        // No raw-packet case here: a raw packet is any other kind.
        if (!PreHookCB || PreHookCB(pkt, conn)) st = Error("not support pkg.(type)");
    } else {
        st = ServerHandlers::handlePacket(pkt, conn);
    }
    if (!st) {
        logs::DefaultLog()->Debugf("%s, handlePacket, error: %s.", conn->RemoteAddr(),
                                  lowutil::LogValue(st.error().text()));
    }
    return st;
}

}  // namespace pellwin::qerpc
