#include "controller/httpc/websocket_dispatch.h"

#include <rapidjson/document.h>

#include "common/global/global.h"
#include "common/global/ravlink_calls.h"
#include "common/global/wsanswers.h"
#include "common/global/wsbind.h"
#include "common/global/wsutil.h"
#include "logs/qelog.h"
#include "lowutil/boundedtext.h"
#include "lowutil/timesec.h"
#include "pbjson/parsedoc.h"

namespace pellwin::controller::httpc {
namespace {

constexpr int kEnvelopeDepth = 64;

// The envelope every message is read as first; "body" stays unread here.
struct WebsocketPublic {
    std::string SessionID;
    std::string Method;
};

Status textField(const rapidjson::Value& obj, const char* key, std::string& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || it->value.IsNull()) return Ok();
    if (!it->value.IsString())
        return Error::Format("json: \"%s\" is %s, not a string", key, pbjson::JsonKindOf(it->value));
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return Ok();
}

Result<WebsocketPublic> decodePublic(std::string_view msg) {
    rapidjson::Document doc;
    if (auto st = pbjson::ParseJsonDocument(msg, doc, kEnvelopeDepth); !st) return st.error();
    if (!doc.IsObject()) return Error::Format("json: the message is %s, not an object", pbjson::JsonKindOf(doc));
    WebsocketPublic p;
    Status st = textField(doc, "session_id", p.SessionID);
    if (st) st = textField(doc, "method", p.Method);
    if (!st) return st.error();
    return p;
}

}  // namespace

WebsocketDispatch::WebsocketDispatch(global::WebsocketConnPtr conn)
    : conn_(std::move(conn)), remote_(conn_ ? conn_->RemoteAddr() : std::string()) {}

void WebsocketDispatch::OnMessage(std::string_view msg) {
    auto log = logs::DefaultLog();
    log->Debugf("%s, WebSocket.Msg.Read: [%s].", remote_, lowutil::LogValue(msg));
    auto pub = decodePublic(msg);
    if (!pub) {
        log->Warnf("%s, json.Unmarshal(msg, &global.WebsocketPublic), msg: [%s], %s.", remote_, lowutil::LogValue(msg),
                   pub.error());
        return;
    }
    const WebsocketPublic& p = pub.value();
    if (p.Method.empty()) return bind(p.SessionID);
    if (p.Method == "Ping") return ping(p.SessionID);
    if (p.Method == "CustomerCmdCB") {
        if (!boundTo(p.SessionID, p.Method)) return;
        auto a = global::DecodeCallCustomerCmdAnswer(msg);
        if (!a) {
            log->Warnf("%s, json.Unmarshal(msg, &global.WebsocketCallCustomerCmd), %s.", remote_, a.error());
            return;
        }
        global::pushCustomerCmd(a.value());
        log->Debugf("%s, msg: global.WebsocketCallCustomerCmd, method: %s, did: %s.", remote_, p.Method, a.value().Did);
        return;
    }
    if (p.Method == "ConnQeiotCmdCB") {
        if (!boundTo(p.SessionID, p.Method)) return;
        auto a = global::DecodeConnQeiotAnswer(msg);
        if (!a) {
            log->Warnf("%s, json.Unmarshal(msg, &global.WebsocketConnQeiot), %s.", remote_, a.error());
            return;
        }
        global::pushConnQeiotCmd(a.value());
        log->Debugf("%s, msg: global.WebsocketConnQeiot, method: %s.", remote_, p.Method);
        return;
    }
    if (p.Method == "AudioVideoCallback") {
        if (!boundTo(p.SessionID, p.Method)) return;
        auto a = global::DecodeWebsocketAVPacket(msg);
        if (!a) {
            log->Warnf("%s, json.Unmarshal(msg, &global.WebsocketAVPacket), %s.", remote_, a.error());
            return;
        }
        if (!a.value().HasBody) {
            log->Warnf("wsavp.Body is nil, continue.");
            return;
        }
        const std::string& did = a.value().Body.Did;
        if (auto st = global::pushConnAVPacket(a.value()); !st)
            log->Warnf("%s, msg: global.WebsocketAVPacket, method: %s, did: %s, pushConnAVPacket, %s.", remote_,
                       p.Method, did, st.error());
        else
            log->Debugf("%s, msg: global.WebsocketAVPacket, method: %s, did: %s, OK.", remote_, p.Method, did);
        return;
    }
    log->Warnf("not support method: %s.", lowutil::LogValue(p.Method));
}

bool WebsocketDispatch::boundTo(const std::string& sid, const std::string& method) {
    auto log = logs::DefaultLog();
    if (bound_.empty()) {
        log->Warnf("%s, method: %s, session_id: %s, the socket is not bound: dropped.", remote_,
                   lowutil::LogValue(method), lowutil::LogValue(sid));
        return false;
    }
    if (sid != bound_) {
        log->Warnf("%s, method: %s, session_id: %s, the socket is bound to %s: dropped.", remote_,
                   lowutil::LogValue(method), lowutil::LogValue(sid), bound_);
        return false;
    }
    auto s = global::SessionCache.Get(bound_);
    if (s.ok() && s.value() && !global::IsSessionSocket(*s.value(), conn_)) {
        log->Warnf("%s, method: %s, session_id: %s, another socket took the session over: dropped.", remote_,
                   lowutil::LogValue(method), lowutil::LogValue(sid));
        return false;
    }
    return true;
}

void WebsocketDispatch::bind(const std::string& sid) {
    auto log = logs::DefaultLog();
    if (!bound_.empty()) {
        if (sid != bound_)
            log->Warnf("%s, bind to %s ignored: the socket is bound to %s.", remote_, lowutil::LogValue(sid), bound_);
        return;
    }
    auto s = global::SessionCache.Get(sid);
    if (!s.ok() || !s.value()) {
        log->Errorf("global.SessionCache.Get(%s), %s.", lowutil::LogValue(sid), lowutil::LogValue(s.error().text()));
        return;
    }
    global::BindWebsocket(s.value(), conn_);
    bound_ = sid;
    log->Infof("%s, sid: %s, WebsocketLogin OK.", remote_, sid);
}

void WebsocketDispatch::ping(const std::string& sid) {
    auto log = logs::DefaultLog();
    auto s = global::SessionCache.Get(sid);
    const bool own = !bound_.empty() && sid == bound_ && s.ok() && s.value() && global::IsSessionSocket(*s.value(), conn_);
    if (own) {
        const int64_t now = lowutil::GetTimeSec();
        s.value()->SetLastPingSec(now);
        log->Debugf("%s, session_id: %s, lastPing: %d, Ping OK.", remote_, sid, now);
        return;
    }
    if (!s.ok() || !s.value())
        log->Errorf("global.SessionCache.Get(%s), %s.", lowutil::LogValue(sid), lowutil::LogValue(s.error().text()));
    else
        log->Warnf("%s, Ping for session %s, not the socket's own session.", remote_, lowutil::LogValue(sid));
    const global::WsMsg answer{{"method", std::string("Ping")}, {"result", int64_t(120)}};
    (void)global::WebsocketWriteMsgWithUnlock("Ping", conn_, answer);
}

void WebsocketDispatch::OnReadFailed(const std::string& why) {
    auto log = logs::DefaultLog();
    for (;;) {
        log->Warnf("%s, WebSocket.Msg.Read, op: %d, %s.", remote_, int64_t(0), why);
        auto mapped = global::WebSocketCache.Get(remote_);
        // Never bound, bound no more, or a mapping another socket of this
        // address made since: nothing of this socket's to end.
        if (bound_.empty() || !mapped.ok() || mapped.value() != bound_) break;
        global::WebSocketCache.Remove(remote_);
        auto s = global::SessionCache.Get(mapped.value());
        if (!s.ok() || !s.value()) {
            log->Errorf("global.SessionCache.Get(%s), %s.", mapped.value(), s.error());
            continue;
        }
        if (!TeardownWebsocketSession(s.value(), conn_))
            log->Debugf("%s, sessionid: %s, another socket serves the session: no teardown.", remote_, mapped.value());
        break;
    }
    if (conn_) conn_->Close();
}

}  // namespace pellwin::controller::httpc
