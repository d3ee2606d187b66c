#include "qerpc/clientcore.h"

#include <algorithm>
#include <atomic>

#include "logs/qelog.h"
#include "pbjson/wire.h"
#include "qerpc/packets/defaultkey.h"

namespace pellwin::qerpc {

using std::chrono::milliseconds;

Result<CmdPacketPtr> NewRequest(uint64_t seq, uint64_t cmdID, const google::protobuf::Message& req,
                                const RequestForm& form) {
    auto pkt = std::make_shared<packets::CmdPacket>();
    pkt->protoType = form.protoType;
    pkt->MessageType = form.messageType;
    pkt->Flag = form.ext ? packets::kFlagExt : packets::kFlagPlain;
    pkt->CmdExt = form.ext;
    pkt->AutoCrypt = true;
    pkt->Key = form.key.empty() ? packets::DefaultKey() : form.key;
    pkt->CmdSeq = seq;
    pkt->CmdID = cmdID;
    pkt->EncType = form.cipher;
    pkt->RPCType = packets::kRPCRequest;
    std::string body;
    auto st = pbjson::EncodeWire(req, body);
    if (!st) return st.error();
    pkt->Payload = ToBytes(body);
    return pkt;
}

namespace {

std::atomic<uint64_t> g_waiting{0};
std::atomic<uint64_t> g_wakeups{0};

}  // namespace

AnswerWaitFigures AnswerWaits() { return {g_waiting.load(), g_wakeups.load()}; }

AnswerWait AwaitAnswer(const std::shared_ptr<ReplyQueue>& answers, const ContextPtr& ctx, int64_t timeoutMs,
                       CmdPacketPtr& answer) {
    auto until = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    const bool cancellable = ctx && ctx != Context::Background();
    if (cancellable && ctx->Done()) return AnswerWait::Cancelled;
    if (cancellable && ctx->Deadline() && *ctx->Deadline() < until) until = *ctx->Deadline();
    // Closing the queue wakes the wait; an answer already queued still wins.
    uint64_t hook = 0;
    if (cancellable) hook = ctx->OnDone([weak = std::weak_ptr<ReplyQueue>(answers)] {
        if (auto q = weak.lock()) q->Close();
    });
    g_waiting.fetch_add(1);
    auto got = answers->RecvFor(until - std::chrono::steady_clock::now(), answer);
    g_wakeups.fetch_add(1);
    g_waiting.fetch_sub(1);
    if (cancellable) ctx->RemoveOnDone(hook);
    if (got == RecvStatus::Ok) return AnswerWait::Answer;
    if (cancellable && ctx->Done()) return AnswerWait::Cancelled;
    return AnswerWait::Timeout;
}

Result<InvokeAnswer> DecodeAnswer(const Service& svc, const RPCConnPtr& conn, const CmdPacketPtr& answer) {
    if (!svc.GetService(answer->CmdID) && conn) {
        // The peer learns that its answer named a command nobody here knows.
        packets::CmdPacket back = *answer;
        back.Code = 1;
        back.RPCType = packets::kRPCAnswer;
        back.Payload.clear();
        auto w = back.Write(*conn);
        if (!w.ok()) logs::DefaultLog()->Errorf("%s, WritePkg error: %s.", conn->RemoteAddr(), w.error());
    }
    auto decoded = DispatchCmd(svc, conn, *answer, false);
    InvokeAnswer out{answer, decoded.hasValue() ? decoded.takeValue().value_or(nullptr) : nullptr};
    if (!decoded.ok()) return Result<InvokeAnswer>(std::move(out), decoded.error());
    return out;
}

Result<InvokeAnswer> RunCall(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                             const RequestForm& form, const CallSite& site) {
    uint64_t seq = NextCmdSeq();
    auto pkt = NewRequest(seq, cmdID, req, form);
    if (!pkt) return pkt.error();
    PendingCall call(site.pending, seq);
    auto w = pkt.value()->Write(site.out);
    if (!w.ok()) {
        if (site.closeOnWriteFailure) site.close();
        return w.error();
    }
    CmdPacketPtr answer;
    switch (AwaitAnswer(call.Answers(), ctx, site.timeoutMs, answer)) {
    case AnswerWait::Cancelled: return Error("ctx.Done()");
    case AnswerWait::Timeout:
        if (site.closeOnTimeout) site.close();
        return site.timeoutError(seq);
    case AnswerWait::Answer: break;
    }
    return DecodeAnswer(site.svc, site.conn, answer);
}

Result<uint64_t> SendRequest(uint64_t cmdID, const google::protobuf::Message& req, const RequestForm& form,
                             Writer& out) {
    uint64_t seq = NextCmdSeq();
    auto pkt = NewRequest(seq, cmdID, req, form);
    if (!pkt) return Result<uint64_t>(seq, pkt.error());
    auto w = pkt.value()->Write(out);
    if (!w.ok()) return Result<uint64_t>(seq, w.error());
    return seq;
}

ReaderStep MatchAnswerOnReader(const std::shared_ptr<packets::QEPacket>& pkt, const ClientCallbacks& cb,
                               SafeChannel& pending, const RPCConnPtr& conn) {
    if (pkt->Kind() != packets::PacketKind::Cmd) return ReaderStep::Route;
    auto cmd = std::static_pointer_cast<packets::CmdPacket>(pkt);
    if (cmd->RPCType != packets::kRPCAnswer) return ReaderStep::Route;
    // The pre-hook sees every packet first, answers included.
    if (cb.PreHookCB && !cb.PreHookCB(*pkt, conn).ok()) return ReaderStep::Done;
    if (pending.Send(cmd->CmdSeq, cmd)) return ReaderStep::Done;
    return cb.PreHookCB ? ReaderStep::RouteHooked : ReaderStep::Route;
}

void RouteClientPacket(const std::shared_ptr<packets::QEPacket>& pkt, const RouteTarget& to) {
    auto log = logs::DefaultLog();
    const ClientCallbacks& cb = to.cb;
    const RPCConnPtr& rc = to.conn;
    if (!to.preHooked && cb.PreHookCB && !cb.PreHookCB(*pkt, rc).ok()) return;
    Status st;
    switch (pkt->Kind()) {
    case packets::PacketKind::AV: {
        auto& p = static_cast<packets::AVPacket&>(*pkt);
        if (cb.AVCB) {
            st = cb.AVCB(p, rc);
        } else {
            log->Warnf("%s, AVPacket not support, MessageType: %d, Payload Length: %d.", to.remote, p.MessageType,
                       p.Payload.size());
        }
        break;
    }
    case packets::PacketKind::File: {
        auto& p = static_cast<packets::FilePacket&>(*pkt);
        if (cb.FileCB) {
            st = cb.FileCB(p, rc);
        } else {
            log->Warnf("%s, FilePacket not support, MessageType: %d, Payload Length: %d, Offset: %d.", to.remote,
                       p.MessageType, p.Payload.size(), p.Offset);
        }
        break;
    }
    case packets::PacketKind::Cmd: {
        auto cmd = std::static_pointer_cast<packets::CmdPacket>(pkt);
        if (cmd->RPCType == packets::kRPCAnswer && to.pending.Send(cmd->CmdSeq, cmd)) return;
        if (cb.CmdCB) {
            st = cb.CmdCB(*cmd, rc);
        } else {
            auto r = DispatchCmd(to.svc, rc, *cmd, true);
            if (!r.ok()) st = r.error();
        }
        break;
    }
    case packets::PacketKind::Heartbeat: {
        auto& p = static_cast<packets::HBPacket&>(*pkt);
        if (cb.HBCB) {
            st = cb.HBCB(p, rc);
        } else if (to.defaultHB) {
            st = to.defaultHB(p, rc);
        }
        break;
    }
    case packets::PacketKind::Customer: {
        auto& p = static_cast<packets::CustomerPacket&>(*pkt);
        if (cb.CustomerCB) {
            st = cb.CustomerCB(p, rc);
        } else {
            log->Warnf("%s, CustomerPacket not support, MessageType: %d, Length: %d, Payload Length: %d.", to.remote,
                       p.MessageType, p.Length, p.Payload.size());
        }
        break;
    }
    case packets::PacketKind::Wakeup: {
        auto& p = static_cast<packets::WakeupPacket&>(*pkt);
        st = cb.WakeupCB ? cb.WakeupCB(p, rc) : defwakeupcb(p, rc);
        break;
    }
    default: st = Error("not support pkg.(type)"); break;
    }
    if (!st) log->Errorf("%s, handlePacket, error: %s.", to.remote, st.error());
}

}  // namespace pellwin::qerpc
