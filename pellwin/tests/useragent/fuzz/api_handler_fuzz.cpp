// Packets as peers send them into ConnBleWifiPut's request and response
// handlers: DestructHandle runs exactly once, a failure reaches no
// controller and hands nothing out, and what decodes writes back out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ConnBleWifiPut.qerpc.h"

namespace {

using pellwin::qerpc::RPCConnPtr;

struct Counting : ConnBleWifiPut::Rpcer {
    int hooks = 0, destructs = 0;
    void DestructHandle(const RPCConnPtr&, pellwin::packets::CmdPacket&, int64_t) override { ++destructs; }
    pellwin::Status ReqHandle(const RPCConnPtr&, pellwin::packets::CmdPacket&, ConnBleWifiPut::Req&) override {
        ++hooks;
        return pellwin::Ok();
    }
    pellwin::Status RespHandle(const RPCConnPtr&, pellwin::packets::CmdPacket&, ConnBleWifiPut::Resp&) override {
        ++hooks;
        return pellwin::Ok();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    pellwin::packets::CmdPacket pkt;
    const uint8_t types[] = {pellwin::packets::kTypePBBin, pellwin::packets::kTypePBJson, 2, 6};
    pkt.MessageType = types[data[0] % 4];
    pkt.Code = data[1] & 0x80 ? data[1] & 0x7f : 0;
    pkt.RPCType = data[2] & 1;
    pkt.CmdID = ConnBleWifiPut::kCmdID;
    pkt.Payload.assign(data + 3, data + size);
    auto ctl = std::make_shared<Counting>();
    std::any h{ConnBleWifiPut::RpcerPtr(ctl)};
    const bool request = pkt.RPCType == pellwin::packets::kRPCRequest;
    auto decode = pellwin::qerpc::NewDecodeFunc(pkt);
    auto r = request ? ConnBleWifiPut::_QERpc_Req_Handler(h, nullptr, pkt, true, decode)
                     : ConnBleWifiPut::_QERpc_Resp_Handler(h, nullptr, pkt, true, decode);
    if (ctl->destructs != 1) std::abort();
    if (!r.ok()) {
        if (ctl->hooks != 0 || r.hasValue()) std::abort();
        const std::string& text = r.error().text();
        const std::string hook = request ? ", RequestHook" : ", RespHandle";
        if (text.rfind("code: ", 0) != 0 || text.size() < hook.size() ||
            text.compare(text.size() - hook.size(), hook.size(), hook) != 0)
            std::abort();
        return 0;
    }
    if (ctl->hooks != 1 || !r.value()) std::abort();
    if (pkt.Code != 0 && r.value()->ByteSizeLong() != 0) std::abort();
    std::string again;
    if (!r.value()->SerializeToString(&again)) std::abort();
    return 0;
}
