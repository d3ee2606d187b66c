#include "controller/httpc/checkiframe.h"

#include "OpenDevice.pb.h"
#include "baselib/common/clock.h"
#include "baselib/common/format.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "httpserver/envelope.h"
#include "logs/qelog.h"
#include "lowutil/boundedtext.h"
#include "micro/qorvtx/reqsrc.h"
#include "micro/rpcmultiserv/remoteinfo.h"
#include "pbjson/decode.h"
#include "qorvrtsp/qorvlivesrv/group.h"

namespace pellwin::controller::httpc {

namespace {

constexpr uint64_t kCodeBadBody = 32;

std::string callerHost(const httpserver::Request& r) {
    auto peer = rpcmultiserv::HTTPRemoteInfo(r.RemoteAddr);
    return peer.ok() ? peer.value().host : qorvtx::PeerHost(r.RemoteAddr);
}

void writeEnvelope(httpserver::HttpContext& http, const std::string& envelope) {
    http.Resp.Status = 200;
    http.Resp.SetHeader("Content-Type", httpserver::kEnvelopeContentType);
    http.Resp.Body.clear();
    http.Resp.Write(envelope);
}

void answer(httpserver::HttpContext& http, const std::string& did, int64_t start, const std::string& ip) {
    const int code = CheckIFrame(did);
    writeEnvelope(http, httpserver::ReplyEnvelope(httpserver::Reply{static_cast<uint64_t>(code), "", "\"\""},
                                                  http.Conf.RunMode == "prod"));
    logs::DefaultLog()->Infow("http, pprof.", "code", static_cast<int64_t>(code), "method", std::string("CheckIFrame"),
                              "call_ms", common::GetTimeMs() - start, "ip", ip, "did", did);
}

}  // namespace

int CheckIFrame(const std::string& did) {
    auto group = global::LiveSessions();
    if (!group || did.empty()) return 0;
    auto [live, found] = group->GetSession(did);
    if (!found || !live) return 0;
    auto flv = global::FlvCtxOf(*live);
    return flv && flv->GetIfrmeStart() ? 1 : 0;
}

void CheckIFrameController::Get() {
    const int64_t start = common::GetTimeMs();
    answer(*Ctx, Ctx->Req.Query("did"), start, callerHost(Ctx->Req));
}

void CheckIFrameController::Post() {
    const int64_t start = common::GetTimeMs();
    const std::string ip = callerHost(Ctx->Req);
    ::OpenDevice::Req req;
    auto decoded = pbjson::FromJson(Ctx->Req.Body, req);
    if (!decoded) {
        const Error e = decoded.error();
        writeEnvelope(*Ctx, httpserver::FailureEnvelope(kCodeBadBody, e.text(), Ctx->Conf.RunMode == "prod"));
        logs::DefaultLog()->Errorw(Sprintf("http, json.Unmarshal(s.Ctx.Input.RequestBody, req), %s.", e.text()),
                                   "req", lowutil::LogValue(Ctx->Req.Body), "ip", ip);
        return;
    }
    answer(*Ctx, req.did(), start, ip);
}

}  // namespace pellwin::controller::httpc
