#include "controller/httpc/postpattern.h"

#include <cctype>
#include <string>

#include "baselib/common/clock.h"
#include "baselib/common/format.h"
#include "common/global/valuectx.h"
#include "controller/httpc/secretfields.h"
#include "controller/postcall.h"
#include "controller/precall.h"
#include "httpserver/envelope.h"
#include "logs/boundedjson.h"
#include "logs/qelog.h"
#include "logs/redact.h"
#include "lowutil/boundedtext.h"
#include "micro/qorvtx/reqsrc.h"
#include "micro/rpcmultiserv/remoteinfo.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace pellwin::controller::httpc {

namespace {

constexpr uint64_t kCodeBadBody = 32;
// The code of a command whose logic is not in this build (as the qerpc
// front end answers it).
constexpr uint64_t kCodeUnavailable = 1;

// One request from decoding to its closing line; shared with the step that
// runs after the answer, which outlives the controller.
struct Exchange {
    const CommandEndpoint* endpoint = nullptr;
    std::shared_ptr<Message> req;
    std::shared_ptr<const Message> resp;
    qorvtx::ContextPtr ctx;
    logs::QELogPtr log;
    std::string ip;
    std::string step;
    uint64_t code = 0;
    std::optional<Error> err;
    int64_t start = 0;
};

bool onlyBlanks(std::string_view s) {
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// The literal null alone reads as an empty request; anything else goes to
// the one decoder.
Status decodeBody(std::string_view body, Message& req, pbjson::DecodeNotes& notes) {
    size_t b = 0, e = body.size();
    while (b < e && std::isspace(static_cast<unsigned char>(body[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(body[e - 1]))) --e;
    if (body.substr(b, e - b) == "null") {
        req.Clear();
        return Ok();
    }
    if (onlyBlanks(body)) return Error("json: unexpected end of JSON input");
    return pbjson::FromJson(body, req, notes);
}

std::string requestLogJson(const Message& req) {
    auto j = pbjson::ToLogJson(req);
    return j ? j.value() : std::string("null");
}

// The request context: CreateSession's carries the request id and its own
// logger, every other one the request value of this front end.
void makeContext(Exchange& x, const httpserver::Request& r) {
    if (x.endpoint->row->req == ReqKind::Create) {
        qorvtx::HTTPRequest from;
        from.remoteAddr = r.RemoteAddr;
        from.reqIdHeader = r.Header("req_id");
        x.ctx = qorvtx::Context::Background()->FromHTTP(from);
        x.ip = x.ctx->RemoteIP;
        x.log = x.ctx->Logger();
        return;
    }
    auto peer = rpcmultiserv::HTTPRemoteInfo(r.RemoteAddr);
    x.ip = peer.ok() ? peer.value().host : qorvtx::PeerHost(r.RemoteAddr);
    auto v = std::make_shared<global::CtxValue>();
    v->ReqType = 1;
    v->RemoteIP = x.ip;
    x.ctx = qorvtx::Context::Background();
    global::SetCtxValue(x.ctx, v);
    x.log = logs::DefaultLog();
}

void logDecodeFailure(const Exchange& x, std::string_view body, const Error& e) {
    const std::string msg = Sprintf("http, json.Unmarshal(s.Ctx.Input.RequestBody, req), %s.", e.text());
    std::string redacted;
    if (x.endpoint->secretRequest) {
        x.log->Errorw(msg, "req", static_cast<int64_t>(body.size()), "ip", x.ip);
    } else if (logs::RedactJson(body, redacted)) {
        x.log->Errorw(msg, "req", lowutil::LogValue(redacted), "ip", x.ip);
    } else {
        x.log->Errorw(msg, "req", lowutil::LogValue(body), "ip", x.ip);
    }
}

void closingLine(const Exchange& x) {
    const int64_t callMs = common::GetTimeMs() - x.start;
    const std::string method(x.endpoint->name);
    if (x.err) {
        x.log->Errorw(Sprintf("http, step: %s, %s.", x.step, lowutil::LogValue(x.err->text())), "code", x.code,
                      "method", method, "call_ms", callMs, "req", logs::BoundedJson(requestLogJson(*x.req)), "ip", x.ip);
    } else if (x.endpoint->row->post == PostKind::AlertPlay) {
        // A served playback by alert logs its own steps.
        return;
    } else if (x.endpoint->requestInInfoLine) {
        x.log->Infow("http, pprof.", "code", x.code, "method", method, "call_ms", callMs, "req",
                     logs::BoundedJson(requestLogJson(*x.req)), "ip", x.ip);
    } else {
        x.log->Infow("http, pprof.", "code", x.code, "method", method, "call_ms", callMs, "ip", x.ip);
    }
}

void writeEnvelope(httpserver::HttpContext& http, const std::string& envelope) {
    http.Resp.Status = 200;
    http.Resp.SetHeader("Content-Type", httpserver::kEnvelopeContentType);
    http.Resp.Body.clear();
    http.Resp.Write(envelope);
}

// The success envelope, or the codec's failure as a plain 500.
void answerSuccess(httpserver::HttpContext& http, const Message& resp, bool compact) {
    auto body = pbjson::ToJson(resp);
    if (!body) {
        http.Resp.Status = 500;
        http.Resp.SetHeader("Content-Type", "text/plain; charset=utf-8");
        http.Resp.Body.clear();
        http.Resp.Write(body.error().text());
        return;
    }
    writeEnvelope(http, httpserver::ReplyEnvelope(httpserver::Reply{0, "", body.value()}, compact));
}

bool runsOperation(ReqKind k) {
    return k == ReqKind::Std || k == ReqKind::NoPre || k == ReqKind::Create || k == ReqKind::Destroy;
}

}  // namespace

CommandEndpoint MakeEndpoint(const CommandRow& row, MessageMaker newRequest, MessageMaker newResponse, Operation operation) {
    CommandEndpoint s;
    s.row = &row;
    s.name = row.name;
    s.newRequest = newRequest;
    s.newResponse = newResponse;
    s.operation = operation;
    s.secretRequest = CarriesSecret(newRequest()->GetDescriptor());
    // Talk-back is the one command whose request is worth its Info line.
    s.requestInInfoLine = row.name == "ConnTalkbackPlay";
    return s;
}

void ServeGet(httpserver::HttpContext& http) {
    http.Resp.Status = 200;
    http.Resp.SetHeader("Content-Type", "text/plain; charset=utf-8");
    http.Resp.Write(kGetText);
}

void ServePost(httpserver::HttpContext& http, const CommandEndpoint& endpoint) {
    auto x = std::make_shared<Exchange>();
    x->start = common::GetTimeMs();
    x->endpoint = &endpoint;
    x->req = endpoint.newRequest();
    const CommandRow& row = *endpoint.row;
    const bool compact = http.Conf.RunMode == "prod";
    makeContext(*x, http.Req);

    pbjson::DecodeNotes notes;
    auto decoded = decodeBody(http.Req.Body, *x->req, notes);
    if (decoded) {
        if (auto v = global::GetCtxValue(x->ctx))
            v->NullEntries.insert(notes.nullEntries.begin(), notes.nullEntries.end());
    }
    if (!decoded) {
        const Error e = decoded.error();
        writeEnvelope(http, httpserver::FailureEnvelope(kCodeBadBody, e.text(), compact));
        // The body is needed only for the line; the request ends with it.
        http.AfterSend([x, e, body = http.Req.Body] { logDecodeFailure(*x, body, e); });
        return;
    }

    bool refused = false;
    if (row.req != ReqKind::Bare && row.req != ReqKind::NoPre) {
        x->step = "ctrlHandle.PreCall";
        auto [code, err] = PreCall(row.pre, x->ctx, *x->req);
        x->code = code;
        x->err = std::move(err);
        refused = x->err.has_value();
    }
    if (!refused) {
        x->step = "l.L" + std::string(endpoint.name);
        if (runsOperation(row.req) && !endpoint.operation) {
            x->code = kCodeUnavailable;
            x->err = Error::Format("%s: its logic is not in this build", std::string(endpoint.name));
        } else if (runsOperation(row.req)) {
            Outcome out = endpoint.operation(x->ctx, *x->req);
            x->resp = std::move(out.resp);
            x->code = out.code;
            x->err = std::move(out.err);
        } else {
            x->resp = endpoint.newResponse();
            x->code = 0;
        }
    }
    // The alert after-step fills the answer ("did", "imgurl"), so it runs
    // before the reply; every other one after it. The answers are made
    // mutable by newResponse, so the const view may be dropped here.
    const bool postBeforeReply = x->endpoint->row->post == PostKind::AlertPlay;
    if (postBeforeReply) {
        if (!x->resp) x->resp = endpoint.newResponse();
        PostCall(x->endpoint->row->post, x->ctx, *x->req, const_cast<Message*>(x->resp.get()), x->code);
    }
    if (refused) {
        writeEnvelope(http, httpserver::FailureEnvelope(x->code, x->err->text(), compact));
    } else if (x->code != 0) {
        writeEnvelope(http, httpserver::FailureEnvelope(x->code, x->err ? x->err->text() : std::string(), compact));
    } else {
        if (!x->resp) x->resp = endpoint.newResponse();
        answerSuccess(http, *x->resp, compact);
    }

    http.AfterSend([x, postBeforeReply] {
        const CommandRow& r = *x->endpoint->row;
        if (r.post != PostKind::Empty && !postBeforeReply)
            PostCall(r.post, x->ctx, *x->req, const_cast<Message*>(x->resp.get()), x->code);
        closingLine(*x);
    });
}

}  // namespace pellwin::controller::httpc
