#include "logs/qelog.h"
#include "uauser/conncache/natrecord.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::uauser {

namespace {

bool hasUpnpMapping(const ::common::Natinfo& nat) {
    return nat.upnp() == 1 && !nat.external_ip().empty() && nat.upnp_port() > 0 && nat.upnp_port() < 65536;
}

bool hasP2P(const GetConnServersByUser::Conninfo& info) {
    return info.has_p2p() && !info.p2p().ipaddr().empty() && info.p2p().ports_size() > 0;
}

bool hasRelay(const GetConnServersByUser::Conninfo& info) {
    return info.has_relay() && !info.relay().ipaddr().empty() && info.relay().ports_size() > 0;
}

}  // namespace

Status Ravlink::Dail(const LocalDevs& local) {
    const int s = state_.load();
    if (s == kStateDialling || s == kStateConnected) return Ok();
    auto dev = local.GetDevByDid(did_);
    if (dev.ok() && SdkVerNumber(dev.value().SdkVer) > kLanKitThreshold) {
        auto r = LanDailByDid(local);
        if (r.ok()) return Ok();
        if (closed_.load()) return r.error();
        logs::DefaultLog()->Warnf("did: %s, LAN way failed, %s, the remote ways follow.", did_, r.error());
    } else {
        code.store(0);
    }
    return remoteDail();
}

Status Ravlink::remoteDail() {
    auto log = logs::DefaultLog();
    if (closed_.load()) return Error("conn is close");
    int idle = kStateIdle;
    if (!state_.compare_exchange_strong(idle, kStateDialling)) {
        if (idle == kStateConnected) return Ok();
        return Error::Format("did: %s, dialling already", did_);
    }
    // Until a remote way is tried, a LAN failure's code stays.
    auto failed = [&](uint64_t c, const Error& e) -> Status {
        code.store(c != 0 ? c : code.load() != 0 ? code.load() : 1);
        state_.store(kStateIdle);
        conf_->PoolDelete(did_, shared_from_this());
        return e;
    };
    if (!cache_) return failed(0, Error::Format("did: %s, no connection-server cache", did_));
    auto info = cache_->ConnInfoFor(did_);
    if (!info.ok()) {
        log->Warnf("did: %s, remote dial, %s.", did_, info.error());
        return failed(0, info.error());
    }

    using Way = Result<qerpc::RPCCliConnPtr> (Ravlink::*)(const GetConnServersByUser::Conninfo&, uint64_t&);
    struct Step {
        const char* type;
        const char* name;
        bool applies;
        Way way;
    };
    const Step steps[] = {
        {"local", "UPnP", hasUpnpMapping(info.value().nat()), &Ravlink::upnpDail},
        {"p2p", "P2P", hasP2P(info.value()), &Ravlink::p2pDail},
        {"relay", "relay", hasRelay(info.value()), &Ravlink::relayDail},
    };
    uint64_t lastCode = 0;
    Error last = Error::Format("did: %s, the directory names no way to reach it", did_);
    for (const auto& step : steps) {
        if (!step.applies) continue;
        uint64_t fail = 0;
        auto conn = (this->*step.way)(info.value(), fail);
        if (!conn.ok()) {
            lastCode = fail == 0 ? 1 : fail;
            last = conn.error();
            code.store(lastCode);
            log->Warnf("did: %s, %s way failed, code: %d, %s.", did_, step.name, lastCode, conn.error());
            continue;
        }
        if (Status st = adopt(conn.value(), step.type, ""); !st) return st;
        log->Infof("%s, did: %s, %s connection up.", conn.value()->String(), did_, step.name);
        return Ok();
    }
    log->Warnf("did: %s, no way reached the camera, %s.", did_, last);
    return failed(lastCode, last);
}

Result<qerpc::RPCCliConnPtr> Ravlink::upnpDail(const GetConnServersByUser::Conninfo& info, uint64_t& failCode) {
    DeviceInfo dev;
    dev.Did = did_;
    dev.Ipaddr = info.nat().external_ip();
    dev.LisPort = info.nat().upnp_port();
    dev.Lsign = LanSign();
    auto conn = openAuthed(Sprintf("tcp://%s:%d", dev.Ipaddr, dev.LisPort), dev, failCode);
    if (!conn.ok()) return conn.error();
    return qerpc::RPCCliConnPtr(conn.value());
}

Result<qerpc::RPCCliConnPtr> Ravlink::p2pDail(const GetConnServersByUser::Conninfo& info, uint64_t& failCode) {
    P2PDialRequest req;
    req.uid = uid_;
    req.pass = pass_;
    req.did = did_;
    req.info = info;
    req.nat = ProcessNatRecord().Get();
    req.stepThreeMs = conf_->p2pStepThreeMs;
    req.bufSize = conf_->recvBuf;
    auto link = DialP2P(req, failCode);
    if (!link.ok()) return link.error();
    auto held = std::make_shared<P2PLink>(std::move(link).value());
    {
        std::lock_guard<std::mutex> l(mu_);
        p2p_ = held;
    }
    return qerpc::RPCCliConnPtr(held->conn);
}

Status Ravlink::closeP2P(const std::shared_ptr<P2PLink>& link) {
    std::string report;
    if (cache_) {
        if (auto srv = cache_->Server(kSrvP2P); srv && srv->ports_size() > 0)
            report = Sprintf("%s:%d", srv->ipaddr(), srv->ports(0));
    }
    return CloseP2P(*link, uid_, pass_, did_, report);
}

}  // namespace pellwin::uauser
