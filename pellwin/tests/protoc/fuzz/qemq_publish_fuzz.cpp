// A publish request pushed by the broker: the request handler decodes it and
// hands it to a controller that reads its QeiotCmd body, as the queue
// client's callback does for format 4 and commands 8 and 9.
#include <cstddef>
#include <cstdint>

#include "base/common/common.pb.h"
#include "logs/qelog.h"
#include "pbjson/encode.h"
#include "qemq/qemqd/QEMQPublish.qerpc.h"

namespace {

struct BodyReader : QEMQPublish::Rpcer {
    void DestructHandle(const pellwin::qerpc::RPCConnPtr&, pellwin::packets::CmdPacket&, int64_t) override {}
    pellwin::Status ReqHandle(const pellwin::qerpc::RPCConnPtr&, pellwin::packets::CmdPacket&,
                              QEMQPublish::Req& req) override {
        if (req.format() != 4 || (req.cmdid() != 8 && req.cmdid() != 9)) return pellwin::Ok();
        common::QeiotCmd cmd;
        if (!cmd.ParseFromString(req.msg_body())) return pellwin::Error("bad body");
        (void)pellwin::pbjson::ToJson(cmd);
        return pellwin::Ok();
    }
    pellwin::Status RespHandle(const pellwin::qerpc::RPCConnPtr&, pellwin::packets::CmdPacket&,
                               QEMQPublish::Resp&) override {
        return pellwin::Ok();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        pellwin::logs::DefaultLog()->SetLevel(pellwin::logs::Level::Fatal);
        return true;
    }();
    (void)quiet;
    static const auto ctl = std::make_shared<BodyReader>();
    pellwin::packets::CmdPacket p;
    p.MessageType = pellwin::packets::kTypePBBin;
    p.CmdID = QEMQPublish::kCmdID;
    p.RPCType = pellwin::packets::kRPCRequest;
    p.Payload.assign(data, data + size);
    (void)QEMQPublish::_QERpc_Req_Handler(std::any(QEMQPublish::RpcerPtr(ctl)), nullptr, p, true,
                                          pellwin::qerpc::NewDecodeFunc(p));
    return 0;
}
