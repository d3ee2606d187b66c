// CustomCmder and ExecIOTCMDer: the camera's request goes to the session's
// callback on the connection's attributes and its answer back to the camera.
#include "ravlink/ipc/user/acting.h"
#include "ravlink/ipc/user/answer.h"
#include "ravlink/ipc/user/quiet.h"

namespace pellwin::ipcuser {
namespace {

class CustomCmder : public QuietController<CustomCmd::Req, CustomCmd::Resp> {
public:
    CustomCmder() : QuietController("CustomCmd") {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, CustomCmd::Req& req) override {
        auto info = AttributesOf(conn, pkt);
        if (!info) return Ok();
        if (!info->CustomCmdCB) return Ok();
        auto resp = info->CustomCmdCB(info->RemoteDid, req, conn);
        return WriteAnswer(conn, pkt, resp ? &*resp : nullptr);
    }
};

// IoT command types the camera expects no answer to.
bool unanswered(const ::common::QeiotCmd& cmd) {
    const int t = cmd.t();
    return t == 1 || t == 21 || t == 31 || t == 41 || (cmd.cmds_size() > 0 && cmd.cmds(0).cid() == 70);
}

class ExecIOTCMDer : public QuietController<ExecIOTCMD::Req, ExecIOTCMD::Resp> {
public:
    ExecIOTCMDer() : QuietController("ExecIOTCMD", DestructLine::None) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, ExecIOTCMD::Req& req) override {
        auto info = AttributesOf(conn, pkt);
        if (!info) return Ok();
        const auto& cmd = req.iot_cmds();
        if (cmd.cmds_size() > 0 && cmd.cmds(0).cid() == 70)
            info->SetLastCmd70(std::make_shared<const ::common::QeiotCmd>(cmd));
        if (!info->IotCmdCB) return Ok();
        auto resp = info->IotCmdCB(info->RemoteDid, req, conn);
        if (unanswered(cmd)) return Ok();
        return WriteAnswer(conn, pkt, resp ? &*resp : nullptr);
    }
};

}  // namespace

qerpc::RpcerPtr<CustomCmd::Req, CustomCmd::Resp> NewCustomCmder() { return std::make_shared<CustomCmder>(); }
qerpc::RpcerPtr<ExecIOTCMD::Req, ExecIOTCMD::Resp> NewExecIOTCMDer() { return std::make_shared<ExecIOTCMDer>(); }

}  // namespace pellwin::ipcuser
