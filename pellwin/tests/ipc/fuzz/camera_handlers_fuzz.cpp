// The generic request and response handlers of camera commands over
// (command, message type, code, direction, payload) as peers send them:
// DestructHandle runs exactly once, a failure reaches no controller and
// hands nothing out, and what decodes writes back out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ChanState.qerpc.h"
#include "ConfigGet.qerpc.h"
#include "CustomCmd.qerpc.h"
#include "DirList.qerpc.h"
#include "Discovery.qerpc.h"
#include "ExecIOTCMD.qerpc.h"
#include "HistoryDayList.qerpc.h"
#include "HistoryPlanGet.qerpc.h"
#include "OsdGet.qerpc.h"
#include "PspList.qerpc.h"

namespace {

using pellwin::qerpc::RPCConnPtr;

template <typename Req, typename Resp>
struct Counting : pellwin::qerpc::Rpcer<Req, Resp> {
    int hooks = 0, destructs = 0;
    void DestructHandle(const RPCConnPtr&, pellwin::packets::CmdPacket&, int64_t) override { ++destructs; }
    pellwin::Status ReqHandle(const RPCConnPtr&, pellwin::packets::CmdPacket&, Req&) override {
        ++hooks;
        return pellwin::Ok();
    }
    pellwin::Status RespHandle(const RPCConnPtr&, pellwin::packets::CmdPacket&, Resp&) override {
        ++hooks;
        return pellwin::Ok();
    }
};

template <typename Module, typename Req, typename Resp>
void run(pellwin::packets::CmdPacket& pkt) {
    auto ctl = std::make_shared<Counting<Req, Resp>>();
    std::any h{pellwin::qerpc::RpcerPtr<Req, Resp>(ctl)};
    const bool request = pkt.RPCType == pellwin::packets::kRPCRequest;
    auto r = request ? Module::ReqHandler(h, nullptr, pkt, true, pellwin::qerpc::NewDecodeFunc(pkt))
                     : Module::RespHandler(h, nullptr, pkt, true, pellwin::qerpc::NewDecodeFunc(pkt));
    if (ctl->destructs != 1) std::abort();
    if (!r.ok()) {
        if (ctl->hooks != 0 || r.hasValue()) std::abort();
        return;
    }
    if (ctl->hooks != 1 || !r.value()) std::abort();
    // A failure code decodes to nothing.
    if (pkt.Code != 0 && r.value()->ByteSizeLong() != 0) std::abort();
    std::string again;
    if (!r.value()->SerializeToString(&again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    pellwin::packets::CmdPacket pkt;
    const uint8_t types[] = {pellwin::packets::kTypePBBin, pellwin::packets::kTypePBJson, 2, 6};
    pkt.MessageType = types[data[1] % 4];
    pkt.Code = data[2] & 0x80 ? data[2] & 0x7f : 0;
    pkt.RPCType = data[3] & 1;
    pkt.Payload.assign(data + 4, data + size);
    switch (data[0] % 10) {
    case 0:
        run<CustomCmd::Module, CustomCmd::Req, CustomCmd::Resp>(pkt);
        break;
    case 1:
        run<ExecIOTCMD::Module, ExecIOTCMD::Req, ExecIOTCMD::Resp>(pkt);
        break;
    case 2:
        run<Discovery::Module, Discovery::Req, Discovery::Resp>(pkt);
        break;
    case 3:
        run<HistoryDayList::Module, HistoryDayList::Req, HistoryDayList::Resp>(pkt);
        break;
    case 4:
        run<DirList::Module, DirList::Req, DirList::Resp>(pkt);
        break;
    case 5:
        run<ChanState::Module, ChanState::Req, ChanState::Resp>(pkt);
        break;
    case 6:
        run<OsdGet::Module, OsdGet::Req, OsdGet::Resp>(pkt);
        break;
    case 7:
        run<ConfigGet::Module, ConfigGet::Req, ConfigGet::Resp>(pkt);
        break;
    case 8:
        run<PspList::Module, PspList::Req, PspList::Resp>(pkt);
        break;
    default:
        run<HistoryPlanGet::Module, HistoryPlanGet::Req, HistoryPlanGet::Resp>(pkt);
        break;
    }
    return 0;
}
