// The command-extension calls of the TCP client.
#include "qerpc/tcpcliconn.h"

namespace pellwin::qerpc {

Result<InvokeAnswer> TCPCliConn::InvokeWithCmdExt(const ContextPtr& ctx, uint64_t cmdID,
                                                  const google::protobuf::Message& req, const CmdExtPtr& ext) {
    return invoke(ctx, cmdID, req, ext, false);
}

Status TCPCliConn::InvokeAsyncWithCmdExt(const ContextPtr&, uint64_t cmdID, const google::protobuf::Message& req,
                                         const CmdExtPtr& ext) {
    auto r = invokeAsyncAdv(cmdID, req, ext);
    if (!r.ok()) return r.error();
    return Ok();
}

Result<CmdPacketPtr> TCPCliConn::InvokeCmd(const ContextPtr& ctx, packets::CmdPacket& pkt, const CmdExtPtr& ext) {
    auto conn = cli_.Current();
    uint32_t state = conn ? conn->GetState().value() : qetcp::kStateClosed;
    if (state != qetcp::kStateOpen) return Error::Format("connect status: %d, not Invoke", state);
    const uint64_t callerSeq = pkt.CmdSeq;
    pkt.CmdSeq = conn->GetSeqID();
    if (ext) {
        pkt.Flag = packets::kFlagExt;
        pkt.CmdExt = ext;
    }
    PendingCall call(pending_, pkt.CmdSeq);
    auto w = pkt.Write(*conn);
    if (!w.ok()) return w.error();
    const int64_t timeoutMs = SyncWriteTimeoutMs.load();
    CmdPacketPtr answer;
    switch (AwaitAnswer(call.Answers(), ctx, timeoutMs, answer)) {
    case AnswerWait::Cancelled: return Error("ctx.Done()");
    case AnswerWait::Timeout:
        if (autoClose_.load()) (void)conn->Close();
        return Error::Format("write cmdid: %d timeout(%dms), seq: %d, conn: %s", pkt.CmdID, timeoutMs, pkt.CmdSeq,
                             conn->String());
    case AnswerWait::Answer: break;
    }
    answer->CmdSeq = callerSeq;
    return answer;
}

}  // namespace pellwin::qerpc
