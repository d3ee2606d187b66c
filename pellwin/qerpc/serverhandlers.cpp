#include "qerpc/serverhandlers.h"

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "lowutil/boundedtext.h"
#include "qerpc/stacktext.h"

namespace pellwin::qerpc {

ServerHandlers::ServerHandlers(const ServerConfig& cfg, bool runTK)
    : PacketCallbacks(cfg),
      Service(cfg.Service ? cfg.Service : std::make_shared<qerpc::Service>()),
      wp(cfg.wp ? cfg.wp : &ServerPool()),
      RunTK(cfg.RunTK.value_or(runTK)),
      Attr(cfg.Attr),
      ConnectCB(cfg.ConnectCB),
      DisconnectCB(cfg.DisconnectCB),
      PkgCB(cfg.PkgCB),
      PreHookCB(cfg.PreHookCB),
      RPCErrorCB(cfg.RPCErrorCB),
      RPCProfCB(cfg.RPCProfCB),
      MQTTCB(cfg.MQTTCB) {}

ServerHandlers::~ServerHandlers() { waitHandlers(); }

void ServerHandlers::normaliseMode() {
    if (mode.load() == kModeOrder && RunTK) mode.store(kModeGo);
    if (mode.load() == kModeWorker && !wp) mode.store(kModeGo);
    if (!wp) wp = &ServerPool();
}

Status ServerHandlers::addPoolJob(std::function<void()> job) { return jobs_.Add(*wp, std::move(job)); }

void ServerHandlers::waitHandlers() {
    tasks_.JoinAll();
    jobs_.Wait();
}

void ServerHandlers::dispatchByMode(std::shared_ptr<packets::QEPacket> pkt, const RPCConnPtr& conn) {
    auto run = [this, pkt, conn] {
        RunGuarded(
            [&] {
                if (PkgCB) {
                    (void)PkgCB(*pkt, conn);
                } else {
                    (void)handlePacket(*pkt, conn);
                }
            },
            [&] { return conn->String(); });
    };
    switch (mode.load()) {
    case kModeOrder: run(); break;
    case kModeGo: (void)tasks_.Spawn(std::move(run)); break;  // a refusal is logged
    case kModeWorker: {
        auto st = addPoolJob(std::move(run));
        if (!st) {
            logs::DefaultLog()->Warnf(PkgCB ? "ts.wp.AddWoker(ts.PkgCB), %s." : "ts.wp.AddWoker(ts.handlePacket), %s.",
                                      st.error());
        }
        break;
    }
    default: break;  // an unknown mode drops the packet
    }
}

Status ServerHandlers::handlePacket(packets::QEPacket& pkt, const RPCConnPtr& conn) {
    if (PreHookCB && !PreHookCB(pkt, conn)) return Ok();
    switch (pkt.Kind()) {
    case packets::PacketKind::Cmd: {
        auto& p = static_cast<packets::CmdPacket&>(pkt);
        return CmdCB ? CmdCB(p, conn) : defcmdcb(p, conn);
    }
    case packets::PacketKind::Heartbeat: {
        auto& p = static_cast<packets::HBPacket&>(pkt);
        return HBCB ? HBCB(p, conn) : defhbcb(p, conn);
    }
    case packets::PacketKind::AV: {
        auto& p = static_cast<packets::AVPacket&>(pkt);
        return AVCB ? AVCB(p, conn) : defavcb(p, conn);
    }
    case packets::PacketKind::File: {
        auto& p = static_cast<packets::FilePacket&>(pkt);
        return FileCB ? FileCB(p, conn) : deffpcb(p, conn);
    }
    case packets::PacketKind::Customer: {
        auto& p = static_cast<packets::CustomerPacket&>(pkt);
        return CustomerCB ? CustomerCB(p, conn) : defcustomercb(p, conn);
    }
    case packets::PacketKind::Wakeup: {
        auto& p = static_cast<packets::WakeupPacket&>(pkt);
        return WakeupCB ? WakeupCB(p, conn) : defwakeupcb(p, conn);
    }
    case packets::PacketKind::Raw: return Error("pkg.(type): RawPacket, must PreHookCB is process, and return false");
    }
    return Error("not support pkg.(type)");
}

Status ServerHandlers::defhbcb(packets::HBPacket& pkt, const RPCConnPtr& conn) {
    logs::DefaultLog()->Debugf("%s, HBPacket, MessageType: %d.", conn->RemoteAddr(), pkt.MessageType);
    auto w = pkt.Write(*conn);
    if (!w.ok()) return w.error();
    return Ok();
}

Status ServerHandlers::defavcb(packets::AVPacket& pkt, const RPCConnPtr& conn) {
    logs::DefaultLog()->Warnf("%s, AVPacket not support, MessageType: %d, Payload Length: %d.", conn->RemoteAddr(),
                              pkt.MessageType, pkt.Payload.size());
    return Ok();
}

Status ServerHandlers::deffpcb(packets::FilePacket& pkt, const RPCConnPtr& conn) {
    logs::DefaultLog()->Warnf("%s, FilePacket not support, MessageType: %d, Payload Length: %d, Offset: %d.",
                              conn->RemoteAddr(), pkt.MessageType, pkt.Payload.size(), pkt.Offset);
    return Ok();
}

Status ServerHandlers::defcustomercb(packets::CustomerPacket& pkt, const RPCConnPtr& conn) {
    logs::DefaultLog()->Warnf("%s, CustomerPacket not support, MessageType: %d, Length: %d, Payload Length: %d.",
                              conn->RemoteAddr(), pkt.MessageType, pkt.Length, pkt.Payload.size());
    return Ok();
}

Status ServerHandlers::defcmdcb(packets::CmdPacket& pkt, const RPCConnPtr& conn) {
    int64_t start = common::GetTimeMs();
    HandlerCall call = CallHandler(*Service, conn, pkt, true);
    if (!call.registered) return *call.err;
    if (call.ran) {
        if (pkt.Code == 0) {
            if (RPCProfCB) RPCProfCB(pkt.CmdName, common::GetTimeMs() - start, pkt.RPCType);
        } else if (RPCErrorCB) {
            RPCErrorCB(pkt.Code, pkt.CmdName, call.err, call.msg, pkt.RPCType);
        }
    }
    if (call.err)
        // A handler's text may carry what the caller sent: logged bounded.
        return Error::Format("%s, CmdId: %d, Name: %s, RPCType: %d, call Handler error: %s", conn->RemoteAddr(),
                             pkt.CmdID, pkt.CmdName, pkt.RPCType, lowutil::LogValue(call.err->text()));
    return Ok();
}

}  // namespace pellwin::qerpc
