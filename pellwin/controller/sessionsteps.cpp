#include "controller/sessionsteps.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "controller/authuser.h"
#include "logs/qelog.h"
#include "pbjson/encode.h"

namespace pellwin::controller {

namespace {

// The request as its log record shows it: the two secrets left out, keys
// and all.
std::string RequestWithoutSecrets(const CreateSession::Req& req) {
    rapidjson::Document doc;
    const std::string text = pbjson::LogJson(req);
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return {};
    doc.RemoveMember("pass");
    doc.RemoveMember("client_seckey");
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    doc.Accept(w);
    return std::string(out.GetString(), out.GetSize());
}

}  // namespace

PreResult LoginPreCall(const qorvtx::ContextPtr& ctx, const CreateSession::Req& req) {
    (void)ctx;
    if (req.country_code().empty() || req.user().empty() || req.pass().empty())
        return {kCodeEmpty, Error("CountryCode, User, Pass, 不能为空")};
    if (req.glbs().empty() || req.iotgw().empty()) return {kCodeEmpty, Error("glbs, iotgw, 不能为空")};
    if (global::PrivateConf.Factory.Enable) return {0, std::nullopt};
    if (httpCallAuthuser(req)) return {0, std::nullopt};
    return {kCodeAuthFailed, Error::Format("user: %s, pass: ***, not match", req.user())};
}

void CreateSessionPostCall(const qorvtx::ContextPtr& ctx, const CreateSession::Req& req,
                           const CreateSession::Resp* resp, uint64_t code) {
    const std::string reqId = ctx ? ctx->GetReqId() : std::string();
    logs::DefaultLog()->Debugw("CreateSession info", "req_id", reqId, "req", RequestWithoutSecrets(req), "resp",
                               resp ? pbjson::LogJson(*resp) : std::string(), "code", code);
}

void DestroyedSessionPostCall(const qorvtx::ContextPtr& ctx, const DestroyedSession::Req& req, uint64_t code) {
    if (code != 0) return;
    const std::string& sid = req.session_id();
    auto conns = global::GetConnsBySessionID(sid);
    logs::DefaultLog()->Warnf("DestroyedSession, remove sid: %s, ok, close conn: %d, starting...", sid,
                              static_cast<int64_t>(conns.size()));
    auto token = global::GetToken(ctx);
    const std::string user = token ? token->Username : std::string();
    for (const auto& conn : conns) {
        if (!conn) continue;
        const std::string did = conn->GetDid();
        if (global::CheckConnExistFlv(user, did)) {
            logs::DefaultLog()->Warnf("DestroyedSession, sessionid: %s, did: %s,  close skip, session delay close.",
                                      sid, did);
            continue;
        }
        logs::DefaultLog()->Debugf("DestroyedSession, sessionid: %s, did: %s,  Close.", sid, did);
        (void)conn->Close();
    }
}

}  // namespace pellwin::controller
