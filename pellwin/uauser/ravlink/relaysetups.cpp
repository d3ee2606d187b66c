#include "uauser/ravlink/relaysetups.h"

#include "logs/qelog.h"
#include "ravlink/ipc/user/quiet.h"
#include "ravlink/ravlinkrelay/RelayStepThree.qerpc.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

class RelayStepThreeTaker : public ipcuser::QuietController<RelayStepThree::Req, RelayStepThree::Resp> {
public:
    RelayStepThreeTaker() : QuietController("RelayStepThree", ipcuser::DestructLine::None) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket&, RelayStepThree::Req& req) override {
        if (!conn) return Error("RelayStepThree, no connection");
        return TakeRelayStepThree(ProcessRelaySetups(), LinkKey(*conn), conn->String(), req);
    }
};

}  // namespace

Status TakeRelayStepThree(RelaySetups& setups, const std::string& linkKey, const std::string& connText,
                          const RelayStepThree::Req& req) {
    auto setup = setups.Find(linkKey);
    if (!setup) {
        logs::DefaultLog()->Warnf("%s, RelayStepThree, did: %s, no set-up waits on this link, dropped.", connText,
                                  req.did());
        return Error::Format("RelayStepThree, did: %s, no set-up waits", req.did());
    }
    setup->Put(req);
    return Ok();
}

void RelaySetup::Put(const RelayStepThree::Req& req) {
    std::lock_guard<std::mutex> l(mu_);
    got_.push_back(req);
    cv_.notify_all();
}

std::optional<RelayStepThree::Req> RelaySetup::Next(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> l(mu_);
    if (!cv_.wait_until(l, deadline, [&] { return !got_.empty(); })) return std::nullopt;
    auto r = got_.front();
    got_.pop_front();
    return r;
}

RelaySetupPtr RelaySetups::Open(const std::string& linkKey) {
    auto s = std::make_shared<RelaySetup>();
    std::lock_guard<std::mutex> l(mu_);
    waiting_[linkKey] = s;
    return s;
}

void RelaySetups::Close(const std::string& linkKey) {
    std::lock_guard<std::mutex> l(mu_);
    waiting_.erase(linkKey);
}

RelaySetupPtr RelaySetups::Find(const std::string& linkKey) const {
    std::lock_guard<std::mutex> l(mu_);
    auto it = waiting_.find(linkKey);
    return it == waiting_.end() ? nullptr : it->second;
}

RelaySetups& ProcessRelaySetups() {
    static RelaySetups setups;
    return setups;
}

void RegisterRelayStepThree() {
    static std::once_flag once;
    std::call_once(once, [] {
        RelayStepThree::RegisterService(*CameraService(), std::make_shared<RelayStepThreeTaker>());
    });
}

}  // namespace pellwin::uauser
