/*
 * Answers the two keep-alive commands straight from the request handler. Both controllers override
 * just ReqHandle, so an incoming answer still takes QuietController's path, which logs it if it
 * carries a failure code. They pass DestructLine::None, and so the end of a packet's handling
 * leaves no log line.
 */
#include "ravlink/ipc/user/hbanswer.h"

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "ravlink/ipc/user/answer.h"
#include "ravlink/ipc/user/quiet.h"
#include "uauser/config.h"

namespace pellwin::ipcuser {
namespace {

class ConnHBAnswerer : public QuietController<ConnHB::Req, ConnHB::Resp> {
public:
    ConnHBAnswerer() : QuietController("ConnHB", DestructLine::None) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, ConnHB::Req& req) override {
        if (uauser::Config::DebugConnHBD())
            logs::DefaultLog()->Debugf("%s, Device ConnHB.Req, PkgSeq: %d, AnsSeq: %d.", ConnText(conn), pkt.CmdSeq,
                                       req.ans_seq());
        ConnHB::Resp resp;
        // The camera's own time goes back unchanged, beside the agent's clock, which is read last,
        // just before the answer is written.
        resp.set_time_ms(req.time_ms());
        resp.set_wifi_dbm(kAgentWifiDbm);
        resp.set_time_resp_ts(common::GetTimeMs());
        return WriteAnswer(conn, pkt, &resp);
    }
};

class SyncConnAnswerer : public QuietController<SyncConn::Req, SyncConn::Resp> {
public:
    SyncConnAnswerer() : QuietController("SyncConn", DestructLine::None) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, SyncConn::Req& req) override {
        SyncConn::Resp resp;
        resp.set_sync_flag(req.sync_flag());
        return WriteAnswer(conn, pkt, &resp);
    }
};

}  // namespace

ConnHB::RpcerPtr NewConnHBAnswerer() { return std::make_shared<ConnHBAnswerer>(); }
SyncConn::RpcerPtr NewSyncConnAnswerer() { return std::make_shared<SyncConnAnswerer>(); }

}  // namespace pellwin::ipcuser
