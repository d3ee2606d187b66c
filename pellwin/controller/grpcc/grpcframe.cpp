#include "controller/grpcc/grpcframe.h"

#include <grpcpp/server_context.h>

#include <chrono>
#include <map>
#include <string>

#include "baselib/common/clock.h"
#include "baselib/common/context.h"
#include "common/global/valuectx.h"
#include "logs/boundedjson.h"
#include "logs/qelog.h"
#include "lowutil/boundedtext.h"
#include "micro/rpcmultiserv/remoteinfo.h"
#include "pbjson/encode.h"

namespace pellwin::controller::grpcc {

namespace {

constexpr uint8_t kReqTypeGrpc = 3;

std::string PeerIP(grpc::ServerContext* call) {
    auto peer = rpcmultiserv::GrpcRemoteInfo(call);
    return peer.hasValue() ? peer.value().host : std::string();
}

// The call's deadline as a parent: nothing of CreateSession waits on it,
// but what it starts can tell the call is over.
pellwin::ContextPtr CallParent(grpc::ServerContext* call) {
    auto parent = pellwin::Context::Background();
    if (!call) return parent;
    const auto deadline = call->deadline();
    if (deadline == std::chrono::system_clock::time_point::max()) return parent;
    const auto left = deadline - std::chrono::system_clock::now();
    return pellwin::Context::WithTimeout(parent, std::chrono::duration_cast<pellwin::Context::Clock::duration>(left));
}

// The header goes with the answer on the synchronous API; adding it cannot
// fail the call.
void SendHeader(grpc::ServerContext* call, uint64_t code, const std::string* reqId) {
    if (!call) return;
    call->AddInitialMetadata("code", std::to_string(code));
    if (reqId) call->AddInitialMetadata("req_id", *reqId);
}

struct Closing {
    const CommandRow& row;
    const google::protobuf::Message& req;
    const std::string& ip;
    const std::string* reqId;  // CreateSession only

    void log(const std::string& step, uint64_t code, int64_t callMs, const std::optional<Error>& err) const {
        auto log = logs::DefaultLog();
        const std::string method(row.name);
        if (!err) {
            if (reqId)
                log->Infow("pprof.", "req_id", *reqId, "code", code, "method", method, "call_ms", callMs, "ip", ip);
            else
                log->Infow("pprof.", "code", code, "method", method, "call_ms", callMs, "ip", ip);
            return;
        }
        const std::string msg = Sprintf("grpc, step: %s, %s.", step, lowutil::LogValue(err->text()));
        // The log form of the request: every secret field masked.
        const logs::Json logged = logs::BoundedJson(pbjson::LogJson(req));
        if (reqId)
            log->Errorw(msg, "req_id", *reqId, "code", code, "method", method, "call_ms", callMs, "req", logged, "ip",
                        ip);
        else
            log->Errorw(msg, "code", code, "method", method, "call_ms", callMs, "req", logged, "ip", ip);
    }
};

}  // namespace

qorvtx::ContextPtr RequestContext(grpc::ServerContext* call, StepKind kind) {
    const std::string ip = PeerIP(call);
    if (kind == StepKind::OwnContext) {
        qorvtx::GRPCCall in;
        if (call) {
            in.peer = call->peer();
            for (const auto& [k, v] : call->client_metadata())
                in.metadata.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
        }
        in.done = CallParent(call);
        auto ctx = qorvtx::Context::Background()->FromGRPC(in);
        // One rule for the peer text on every step of this face.
        ctx->RemoteIP = ip;
        return ctx;
    }
    auto ctx = qorvtx::Context::Background();
    auto value = std::make_shared<global::CtxValue>();
    value->ReqType = kReqTypeGrpc;
    value->RemoteIP = ip;
    global::SetCtxValue(ctx, value);
    return ctx;
}

Result<std::shared_ptr<google::protobuf::Message>> RunFrame(grpc::ServerContext* call, const CommandRow& row,
                                                            const google::protobuf::Message& req,
                                                            const FrameSteps& steps) {
    const int64_t start = common::GetTimeMs();
    const StepKind kind = StepOf(row);
    auto ctx = RequestContext(call, kind);
    std::string reqIdText;
    const std::string* reqId = nullptr;
    if (kind == StepKind::OwnContext) {
        reqIdText = ctx->GetReqId();
        reqId = &reqIdText;
    }
    const std::string ip = kind == StepKind::OwnContext ? ctx->RemoteIP : global::GetCtxValue(ctx)->RemoteIP;

    std::string step = "ctrlHandle.PreCall";
    auto [code, err] = steps.pre(ctx);
    std::shared_ptr<google::protobuf::Message> resp;
    const bool refused = err.has_value();
    if (!refused) {
        step = "l.L" + std::string(row.name);
        StepOutcome out = steps.step(ctx);
        resp = std::move(out.resp);
        code = out.code;
        err = std::move(out.err);
        // A code without a text is still a failure, never an answer.
        if (code != 0 && !err) err = Error::Format("%s failed", std::string(row.name));
    }
    SendHeader(call, code, reqId);

    steps.post(ctx, refused ? nullptr : resp.get(), code);
    const int64_t callMs = common::GetTimeMs() - start;
    Closing{row, req, ip, reqId}.log(step, code, callMs, err);
    // The text becomes the status message: it stays well below the
    // metadata limit, so the client always gets the answer code.
    if (err) return Error::Format("code: %d, %s", code, lowutil::LogValue(err->text()));
    return resp;
}

}  // namespace pellwin::controller::grpcc
