#include "uauser/ravlink/p2psetups.h"

#include "logs/qelog.h"
#include "ravlink/ipc/user/quiet.h"
#include "ravlink/ravlinkp2p/P2PHole.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepThree.qerpc.h"
#include "ravlink/ravlinkp2p/holekey.h"
#include "qerpc/service.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

class StepThreeTaker : public ipcuser::QuietController<P2PStepThree::Req, P2PStepThree::Resp> {
public:
    StepThreeTaker() : QuietController("P2PStepThree", ipcuser::DestructLine::None) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, P2PStepThree::Req& req) override {
        if (!conn) return Error("P2PStepThree, no connection");
        // The server gets its key back whatever becomes of the request.
        P2PStepThree::Resp resp;
        resp.set_session_key(req.session_key());
        auto w = qerpc::WriteResp(*conn, pkt, &resp);
        if (!w.ok()) logs::DefaultLog()->Warnf("%s, P2PStepThree answer, %s.", conn->String(), w.error());
        Status st = TakeP2PStepThree(ProcessP2PSetups(), conn->RemoteAddr(), req);
        if (!st) (void)conn->Close();
        return Ok();
    }
};

class HoleTaker : public ipcuser::QuietController<P2PHole::Req, P2PHole::Resp> {
public:
    HoleTaker() : QuietController("P2PHole", ipcuser::DestructLine::None) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket&, P2PHole::Req& req) override {
        if (conn) (void)TakeP2PHole(ProcessP2PSetups(), conn->RemoteAddr(), req.hole_string());
        return Ok();
    }
};

}  // namespace

void P2PSetup::SetKey(const std::string& sessionKey) {
    std::lock_guard<std::mutex> l(mu_);
    key_ = sessionKey;
}

std::string P2PSetup::Key() const {
    std::lock_guard<std::mutex> l(mu_);
    return key_;
}

bool P2PSetup::Put(const P2PStepThree::Req& req) {
    std::lock_guard<std::mutex> l(mu_);
    if (!key_.empty() && req.session_key() != key_) return false;
    got_.push_back(req);
    cv_.notify_all();
    return true;
}

std::optional<P2PStepThree::Req> P2PSetup::Next(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> l(mu_);
    if (!cv_.wait_until(l, deadline, [&] { return !got_.empty(); })) return std::nullopt;
    auto r = got_.front();
    got_.pop_front();
    return r;
}

void P2PSetup::HoleFrom(const std::string& addr) {
    std::lock_guard<std::mutex> l(mu_);
    holes_.insert(addr);
    cv_.notify_all();
}

bool P2PSetup::WaitHole(const std::string& addr, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_until(l, deadline, [&] { return holes_.count(addr) > 0; });
}

P2PSetupPtr P2PSetups::Open(const std::string& serverAddr) {
    auto s = std::make_shared<P2PSetup>();
    std::lock_guard<std::mutex> l(mu_);
    waiting_[serverAddr] = s;
    return s;
}

void P2PSetups::Close(const std::string& serverAddr) {
    std::lock_guard<std::mutex> l(mu_);
    waiting_.erase(serverAddr);
}

P2PSetupPtr P2PSetups::ByServer(const std::string& serverAddr) const {
    std::lock_guard<std::mutex> l(mu_);
    auto it = waiting_.find(serverAddr);
    return it == waiting_.end() ? nullptr : it->second;
}

P2PSetupPtr P2PSetups::ByHoleKey(const std::string& holeKey) const {
    std::lock_guard<std::mutex> l(mu_);
    for (const auto& [addr, s] : waiting_) {
        const std::string key = s->Key();
        if (!key.empty() && ravlinkp2p::HoleKey(key) == holeKey) return s;
    }
    return nullptr;
}

P2PSetups& ProcessP2PSetups() {
    static P2PSetups setups;
    return setups;
}

Status TakeP2PStepThree(P2PSetups& setups, const std::string& from, const P2PStepThree::Req& req) {
    auto log = logs::DefaultLog();
    auto setup = setups.ByServer(from);
    if (!setup) {
        log->Warnf("%s, P2PStepThree, did: %s, no set-up waits for this sender, closed.", from, req.did());
        return Error::Format("P2PStepThree, did: %s, no set-up waits", req.did());
    }
    if (!setup->Put(req)) {
        log->Warnf("%s, P2PStepThree, did: %s, a session key no set-up waits for, closed.", from, req.did());
        return Error::Format("P2PStepThree, did: %s, unknown session key", req.did());
    }
    return Ok();
}

bool TakeP2PHole(P2PSetups& setups, const std::string& from, const std::string& holeString) {
    auto setup = setups.ByHoleKey(ravlinkp2p::HoleKey(holeString));
    if (!setup) {
        logs::DefaultLog()->Warnf("%s, P2PHole of no waiting set-up, dropped.", from);
        return false;
    }
    setup->HoleFrom(from);
    return true;
}

void RegisterP2PControllers() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto svc = CameraService();
        P2PStepThree::RegisterService(*svc, std::make_shared<StepThreeTaker>());
        P2PHole::RegisterService(*svc, std::make_shared<HoleTaker>());
    });
}

}  // namespace pellwin::uauser
