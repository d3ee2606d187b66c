#include "common/global/wsanswers.h"

#include <rapidjson/document.h>

#include <limits>

#include "baselib/common/format.h"
#include "common/global/global.h"
#include "logs/jsonescape.h"
#include "logs/qelog.h"
#include "pbjson/base64.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/parsedoc.h"

namespace pellwin::global {
namespace {

constexpr int kAVPacketDepth = 8;

const rapidjson::Value* member(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

Status text(const rapidjson::Value& obj, const char* key, std::string& out) {
    const auto* v = member(obj, key);
    if (!v) return Ok();
    if (!v->IsString()) return Error::Format("json: \"%s\" is %s, not a string", key, pbjson::JsonKindOf(*v));
    out.assign(v->GetString(), v->GetStringLength());
    return Ok();
}

template <typename T>
Status integer(const rapidjson::Value& obj, const char* key, T& out) {
    const auto* v = member(obj, key);
    if (!v) return Ok();
    const auto bad = [&] { return Error::Format("json: \"%s\" is no %d-bit integer", key, int64_t(sizeof(T) * 8)); };
    if constexpr (std::is_unsigned_v<T>) {
        if (!v->IsUint64()) return bad();
        out = static_cast<T>(v->GetUint64());
    } else {
        if (!v->IsInt64()) return bad();
        const int64_t n = v->GetInt64();
        if (n < int64_t(std::numeric_limits<T>::min()) || n > int64_t(std::numeric_limits<T>::max())) return bad();
        out = static_cast<T>(n);
    }
    return Ok();
}

Status bytes(const rapidjson::Value& obj, const char* key, Bytes& out) {
    std::string b64;
    if (auto st = text(obj, key, b64); !st) return st;
    auto raw = pbjson::Base64Decode(b64);
    if (!raw) return Error::Format("json: \"%s\" is no Base64", key);
    out.assign(raw->begin(), raw->end());
    return Ok();
}

Status avPacket(const rapidjson::Value& b, uauser::CallAVPacket& p) {
    Status st = text(b, "did", p.Did);
    if (st) st = integer(b, "av_iframe", p.AVIFrame);
    if (st) st = integer(b, "av_format", p.AVFormat);
    if (st) st = integer(b, "av_channel", p.AVChannel);
    if (st) st = integer(b, "av_seq", p.AVSeq);
    if (st) st = integer(b, "timestamp", p.Timestamp);
    if (st) st = integer(b, "source", p.Source);
    if (st) st = integer(b, "file_id", p.FileID);
    if (st) st = bytes(b, "payload", p.Payload);
    if (st) st = bytes(b, "ext_data", p.ExtData);
    if (st) st = text(b, "ext_json", p.ExtJSON);
    if (st) st = text(b, "userid", p.Userid);
    return st;
}

void appendKey(std::string& out, const char* key) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
}

void appendText(std::string& out, const char* key, const std::string& v) {
    appendKey(out, key);
    out += '"';
    logs::AppendJsonEscaped(out, v, logs::kApiEscapes);
    out += '"';
}

template <typename Answer>
std::string head(const Answer& a) {
    std::string out = "{";
    appendText(out, "session_id", a.SessionID);
    appendText(out, "method", a.Method);
    appendKey(out, "callid");
    out += std::to_string(a.Callid);
    return out;
}

Result<std::string> withBody(std::string out, bool has, const google::protobuf::Message& body) {
    appendKey(out, "body");
    if (!has) return out + "null}";
    auto json = pbjson::ToJson(body);
    if (!json) return json.error();
    return out + json.value() + "}";
}

// The session an answer names, or none with its log line.
SessionInfoPtr answerSession(const std::string& sid) {
    auto log = logs::DefaultLog();
    auto s = SessionCache.Get(sid);
    if (!s.ok() || !s.value()) {
        log->Errorf("global.SessionCache.Get(%s), %s.", sid, s.error());
        return nullptr;
    }
    if (!s.value()->WebsocketConn() || !s.value()->SafeChan) {
        log->Debugf("global.SessionCache.Get(%s), %s.", sid, std::string());
        return nullptr;
    }
    return s.value();
}

void handOver(const SessionInfoPtr& s, const Result<std::string>& text, const std::string& did, uint64_t callid) {
    auto log = logs::DefaultLog();
    if (!text) {
        log->Warnf("websocket answer, json.Marshal(), %s.", text.error());
        return;
    }
    const bool sent = s->SafeChan->Send(callid, text.value());
    log->Debugf("sid: %s, did: %s, callid: %d, send: %v, write ok.", s->SessionID, did, callid, sent);
}

}  // namespace

Result<WebsocketAVPacket> DecodeWebsocketAVPacket(std::string_view in) {
    rapidjson::Document doc;
    if (auto st = pbjson::ParseJsonDocument(in, doc, kAVPacketDepth); !st) return st.error();
    if (!doc.IsObject()) return Error::Format("json: the message is %s, not an object", pbjson::JsonKindOf(doc));
    WebsocketAVPacket p;
    Status st = text(doc, "session_id", p.SessionID);
    if (st) st = text(doc, "method", p.Method);
    if (st) {
        if (const auto* b = member(doc, "body")) {
            if (!b->IsObject()) return Error::Format("json: \"body\" is %s, not an object", pbjson::JsonKindOf(*b));
            st = avPacket(*b, p.Body);
            p.HasBody = true;
        }
    }
    if (!st) return st.error();
    return p;
}

Result<std::string> EncodeCustomerCmdAnswer(const CallCustomerCmdAnswer& a) {
    std::string out = head(a);
    appendText(out, "did", a.Did);
    return withBody(std::move(out), a.HasBody, a.Body);
}

Result<std::string> EncodeConnQeiotAnswer(const ConnQeiotAnswer& a) { return withBody(head(a), a.HasBody, a.Body); }

void pushCustomerCmd(const CallCustomerCmdAnswer& a) {
    if (auto s = answerSession(a.SessionID)) handOver(s, EncodeCustomerCmdAnswer(a), a.Did, a.Callid);
}

void pushConnQeiotCmd(const ConnQeiotAnswer& a) {
    if (auto s = answerSession(a.SessionID))
        handOver(s, EncodeConnQeiotAnswer(a), a.HasBody ? a.Body.did() : std::string(), a.Callid);
}

Status pushConnAVPacket(const WebsocketAVPacket& p) {
    if (p.Body.Did.empty() || p.SessionID.empty()) return Error("did or session_id is nil");
    if (p.Body.Payload.empty()) return Error("payload is nil");
    auto s = SessionCache.Get(p.SessionID);
    if (!s.ok() || !s.value()) return Error::Format("global.SessionCache.Get(%s), %s", p.SessionID, s.error());
    const std::string& user = s.value()->Username;
    auto [conn, found] = GetRavlink(user, p.Body.Did);
    if (!found || !conn) return Error::Format("global.GetRavlink(%s, %s), not find", user, p.Body.Did);
    return conn->WriteAVQueue(p.Body);
}

}  // namespace pellwin::global
