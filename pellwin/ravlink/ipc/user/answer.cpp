#include "ravlink/ipc/user/answer.h"

#include "logs/qelog.h"
#include "qerpc/service.h"
#include "ravlink/ipc/user/conntext.h"

namespace pellwin::ipcuser {
namespace {

Status write(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, const google::protobuf::Message* resp) {
    if (!conn) return Error::Format("%s, no connection to answer on", pkt.CmdName);
    auto r = qerpc::WriteResp(*conn, pkt, resp);
    if (r.ok()) return Ok();
    logs::DefaultLog()->Errorf("%s, %s, 写回应错误: %s.", ConnText(conn), pkt.CmdName, r.error());
    return r.error();
}

}  // namespace

Status WriteAnswer(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, const google::protobuf::Message* resp) {
    pkt.Code = resp ? 0 : 1;
    return write(conn, pkt, resp);
}

Status WriteRefusal(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, uint64_t code) {
    pkt.Code = code;
    return write(conn, pkt, nullptr);
}

uauser::ConnInfoPtr AttributesOf(const qerpc::RPCConnPtr& conn, const packets::CmdPacket& pkt) {
    auto info = uauser::ConnInfoOf(conn);
    if (!info) logs::DefaultLog()->Debugf("%s, %s, 没有发现可用的连接属性,退出响应.", ConnText(conn), pkt.CmdName);
    return info;
}

}  // namespace pellwin::ipcuser
