#include "common/global/ravlink_calls.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "baselib/common/format.h"
#include "logs/qelog.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/parsedoc.h"

namespace pellwin::global {
namespace {

constexpr int kAnswerDepth = 64;

const rapidjson::Value* member(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

Status textField(const rapidjson::Value& obj, const char* key, std::string& out) {
    const auto* v = member(obj, key);
    if (!v) return Ok();
    if (!v->IsString()) return Error::Format("json: \"%s\" is %s, not a string", key, pbjson::JsonKindOf(*v));
    out.assign(v->GetString(), v->GetStringLength());
    return Ok();
}

Status callidField(const rapidjson::Value& obj, uint64_t& out) {
    const auto* v = member(obj, "callid");
    if (!v) return Ok();
    if (!v->IsUint64()) return Error::Format("json: \"callid\" is %s, not an unsigned number", pbjson::JsonKindOf(*v));
    out = v->GetUint64();
    return Ok();
}

// The "body" object into the record; false in `has` when absent or null.
Status bodyField(const rapidjson::Value& obj, google::protobuf::Message& body, bool& has) {
    has = false;
    const auto* v = member(obj, "body");
    if (!v) return Ok();
    if (!v->IsObject()) return Error::Format("json: \"body\" is %s, not an object", pbjson::JsonKindOf(*v));
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v->Accept(w);
    auto st = pbjson::FromJson(std::string_view(buf.GetString(), buf.GetSize()), body);
    if (!st) return st;
    has = true;
    return Ok();
}

Status parseObject(std::string_view text, rapidjson::Document& doc) {
    auto st = pbjson::ParseJsonDocument(text, doc, kAnswerDepth);
    if (!st) return st;
    if (!doc.IsObject()) return Error::Format("json: the answer is %s, not an object", pbjson::JsonKindOf(doc));
    return Ok();
}

// The keys both answers share.
template <typename Answer>
Status answerHead(std::string_view text, rapidjson::Document& doc, Answer& a) {
    Status st = parseObject(text, doc);
    if (st) st = textField(doc, "session_id", a.SessionID);
    if (st) st = textField(doc, "method", a.Method);
    if (st) st = callidField(doc, a.Callid);
    return st;
}

}  // namespace

PendingCall::PendingCall(const SessionInfoPtr& session)
    : registry_(session->SafeChan), queue_(std::make_shared<lowutil::ReplyQueue>(2)), id_(session->GetCallid()) {
    registry_->Store(id_, queue_);
}

PendingCall::~PendingCall() { registry_->Delete(id_); }

PendingCall::Outcome PendingCall::Wait(std::chrono::milliseconds limit, std::string& answer) {
    switch (queue_->RecvFor(limit, answer)) {
    case RecvStatus::Ok: return Outcome::Answered;
    case RecvStatus::Timeout: return Outcome::TimedOut;
    default: return Outcome::Closed;
    }
}

Result<CallCustomerCmdAnswer> DecodeCallCustomerCmdAnswer(std::string_view text) {
    rapidjson::Document doc;
    CallCustomerCmdAnswer a;
    Status st = answerHead(text, doc, a);
    if (st) st = textField(doc, "did", a.Did);
    if (st) st = bodyField(doc, a.Body, a.HasBody);
    if (!st) return st.error();
    return a;
}

Result<ConnQeiotAnswer> DecodeConnQeiotAnswer(std::string_view text) {
    rapidjson::Document doc;
    ConnQeiotAnswer a;
    Status st = answerHead(text, doc, a);
    if (st) st = bodyField(doc, a.Body, a.HasBody);
    if (!st) return st.error();
    return a;
}

namespace {

AnswerCheck fault(AnswerCheck::Fault f, std::string text) { return {f, std::move(text)}; }

AnswerCheck bodyText(const google::protobuf::Message& body) {
    auto json = pbjson::ToJson(body);
    if (!json) return fault(AnswerCheck::Fault::Undecodable, Sprintf("%s", json.error()));
    return {AnswerCheck::Fault::None, json.value()};
}

}  // namespace

AnswerCheck CheckCustomerCmdAnswer(std::string_view answer, const std::string& did) {
    auto a = DecodeCallCustomerCmdAnswer(answer);
    if (!a) return fault(AnswerCheck::Fault::Undecodable, Sprintf("%s", a.error()));
    if (a.value().Did != did) return fault(AnswerCheck::Fault::OtherDevice, a.value().Did);
    if (!a.value().HasBody) return {AnswerCheck::Fault::None, "null"};
    return bodyText(a.value().Body);
}

AnswerCheck CheckConnQeiotAnswer(std::string_view answer, const std::string& did) {
    auto a = DecodeConnQeiotAnswer(answer);
    if (!a) return fault(AnswerCheck::Fault::Undecodable, Sprintf("%s", a.error()));
    if (!a.value().HasBody || a.value().Body.did() != did) return fault(AnswerCheck::Fault::OtherDevice, a.value().Body.did());
    return bodyText(a.value().Body);
}

std::string AnswerForCamera(const char* func, const AnswerCheck& answer, const std::string& did,
                            const std::string& uid) {
    auto log = logs::DefaultLog();
    switch (answer.fault) {
    case AnswerCheck::Fault::Undecodable:
        log->Errorf("%s, did: %s, uid: %s, json.Unmarshal(recv_websocket_msg), %s.", func, did, uid, answer.text);
        return "";
    case AnswerCheck::Fault::OtherDevice:
        log->Errorf("%s, did: %s, uid: %s, recvmsg.did: %s, not match.", func, did, uid, answer.text);
        return "";
    case AnswerCheck::Fault::None: break;
    }
    log->Debugf("%s, did: %s, OK.", func, did);
    return answer.text;
}

Result<uint64_t> AnswerCallid(std::string_view text) {
    rapidjson::Document doc;
    auto st = parseObject(text, doc);
    if (!st) return st.error();
    if (!member(doc, "callid")) return Error("json: no \"callid\"");
    uint64_t id = 0;
    st = callidField(doc, id);
    if (!st) return st.error();
    return id;
}

Status DecodeIotRequest(std::string_view inCmd, const std::string& did, ::common::QeiotCmd& cmd) {
    auto st = pbjson::FromJson(inCmd, cmd);
    if (!st) return st;
    if (cmd.did().empty()) cmd.set_did(did);
    RewriteCmd76(cmd);
    return Ok();
}

void RewriteCmd76(::common::QeiotCmd& cmd) {
    if (cmd.cmds_size() != 1) return;
    auto& c = *cmd.mutable_cmds(0);
    if (c.cid() != 76 || c.pint_size() != 4 || c.pint(0) != 1 || c.pbs().size() != 4) return;
    uint32_t v = 0;
    for (unsigned char b : c.pbs()) v = (v << 8) | b;
    c.add_pint(static_cast<int64_t>(v));
    c.clear_pbs();
}

bool ExpectsNoAnswer(const ::common::QeiotCmd& cmd) {
    if (cmd.cmds_size() == 0 || cmd.cmds(0).cid() == 70) return true;
    const int t = cmd.t();
    return t == 1 || t == 21 || t == 31 || t == 41;
}

}  // namespace pellwin::global
