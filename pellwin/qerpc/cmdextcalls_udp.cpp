// The command-extension calls of the UDP client.
#include "logs/qelog.h"
#include "qerpc/udpcliconn.h"

namespace pellwin::qerpc {

Result<InvokeAnswer> UDPCliConn::InvokeWithCmdExt(const ContextPtr& ctx, uint64_t cmdID,
                                                  const google::protobuf::Message& req, const CmdExtPtr& ext) {
    return invoke(ctx, cmdID, req, ext, false);
}

Status UDPCliConn::InvokeAsyncWithCmdExt(const ContextPtr&, uint64_t cmdID, const google::protobuf::Message& req,
                                         const CmdExtPtr& ext) {
    auto r = invokeAsyncAdv(cmdID, req, ext);
    if (!r.ok()) return r.error();
    return Ok();
}

Result<uint64_t> UDPCliConn::InvokeAdvWithCmdExt(const ContextPtr&, uint64_t cmdID,
                                                 const google::protobuf::Message& req,
                                                 std::shared_ptr<ReplyQueue> answers, const CmdExtPtr& ext) {
    auto state = cli_->GetState();
    uint32_t s = state.ok() ? state.value() : qetcp::kStateClosed;
    if (s != qetcp::kStateOpen)
        return Result<uint64_t>(uint64_t{0}, Error::Format("connect status: %d, not Invoke", s));
    uint64_t seq = NextCmdSeq();
    auto pkt = NewRequest(seq, cmdID, req, requestForm(ext));
    if (!pkt) return Result<uint64_t>(seq, pkt.error());
    logs::DefaultLog()->Debugf("InvokeAdv, cmdid: %d, seq: %d, request: %d ,rudpflag: %v.", cmdID, seq,
                               static_cast<int64_t>(packets::kRPCRequest), rudpflag_.load());
    {
        // Filed until the caller deletes it or the connection closes.
        std::lock_guard<std::mutex> l(mu_);
        advSeqs_.insert(seq);
    }
    pending_.Store(seq, std::move(answers));
    if (IsClose()) DeleteAndClose(seq);  // Close ran meanwhile and missed it
    auto w = pkt.value()->Write(*this);
    if (!w.ok()) return Result<uint64_t>(seq, w.error());
    return seq;
}

void UDPCliConn::DeleteAndClose(uint64_t seq) {
    {
        std::lock_guard<std::mutex> l(mu_);
        advSeqs_.erase(seq);
    }
    pending_.DeleteAndClose(seq);
}

}  // namespace pellwin::qerpc
