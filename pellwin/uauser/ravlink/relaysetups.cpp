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
