#include "controller/precall.h"

#include <google/protobuf/descriptor.h>

#include "CreateSession.pb.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "controller/sessionsteps.h"
#include "lowutil/boundedtext.h"

namespace pellwin::controller {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

const FieldDescriptor* Field(const Message& m, const char* name) { return m.GetDescriptor()->FindFieldByName(name); }

std::string Text(const Message& m, const char* name) {
    const auto* f = Field(m, name);
    if (!f || f->is_repeated()) return {};
    if (f->type() != FieldDescriptor::TYPE_STRING && f->type() != FieldDescriptor::TYPE_BYTES) return {};
    return m.GetReflection()->GetString(m, f);
}

int32_t Int32(const Message& m, const char* name) {
    const auto* f = Field(m, name);
    if (!f || f->is_repeated() || f->cpp_type() != FieldDescriptor::CPPTYPE_INT32) return 0;
    return m.GetReflection()->GetInt32(m, f);
}

// The sub-message when the request carries it.
const Message* Sub(const Message& m, const char* name) {
    const auto* f = Field(m, name);
    if (!f || f->is_repeated() || f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return nullptr;
    if (!m.GetReflection()->HasField(m, f)) return nullptr;
    return &m.GetReflection()->GetMessage(m, f);
}

PreResult Refuse(uint64_t code, Error e) { return {code, std::move(e)}; }
PreResult Pass() { return {0, std::nullopt}; }

Result<global::SessionInfoPtr> LookupSession(const std::string& id) {
    auto s = global::SessionCache.Get(id);
    if (!s.ok() || !s.value()) return Error::Format("SessionId: %s, 不存在", lowutil::IdEcho(id));
    return s.value();
}

// Any entry passes: its state is the logic's business.
bool Connected(const global::SessionInfoPtr& s, const std::string& did) {
    return global::GetRavlink(s->Username, did).second;
}

// The storage settings as a text with its three secrets left out.
std::string OssText(const Message& oss) {
    std::unique_ptr<Message> copy(oss.New());
    copy->CopyFrom(oss);
    for (const char* secret : {"access_keysecret", "security_token", "dec_key"})
        if (const auto* f = Field(*copy, secret)) copy->GetReflection()->ClearField(copy.get(), f);
    return "{" + copy->ShortDebugString() + "}";
}

std::optional<PreResult> AlertFields(const Message& req) {
    const auto* oss = Sub(req, "oss");
    if (!oss) return Refuse(kCodeEmpty, Error("req.Oss 不能为空"));
    if (Text(*oss, "endpoint").empty() || Text(*oss, "access_keyid").empty() ||
        Text(*oss, "access_keysecret").empty() || Text(*oss, "bucket").empty())
        return Refuse(kCodeEmpty, Error::Format("ossConfig: [%s], 部分字段为空", OssText(*oss)));
    const auto* alert = Sub(req, "alert");
    if (!alert) return Refuse(kCodeEmpty, Error("req.Alert 不能为空"));
    const int32_t cs = Int32(*alert, "cs_state"), action = Int32(req, "action");
    if (cs == 1) return std::nullopt;
    if (cs == 12) {
        if (action != 1) return std::nullopt;
        return Refuse(kCodeEmpty,
                      Error::Format("req.Alert.CsState: %d 不为[1], req.Action: %d, 云存状态不正确", cs, action));
    }
    return Refuse(kCodeEmpty,
                  Error::Format("req.Alert.CsState: %d 不为[1,12], req.Action: %d, 云存状态不正确", cs, action));
}

}  // namespace

PreResult PreCall(PreKind kind, const qorvtx::ContextPtr& ctx, const Message& req) {
    if (kind == PreKind::None) return Pass();
    if (kind == PreKind::Login) {
        if (const auto* create = dynamic_cast<const CreateSession::Req*>(&req)) return LoginPreCall(ctx, *create);
        return Refuse(kCodeEmpty, Error("CountryCode, User, Pass, 不能为空"));
    }
    const std::string sid = Text(req, "session_id");
    const std::string did = Text(req, "did");
    switch (kind) {
    case PreKind::DevLink:
    case PreKind::Dev:
    case PreKind::Flv:
    case PreKind::Alert:
        if (sid.empty() || did.empty()) return Refuse(kCodeEmpty, Error("SessionId, Did 不能为空"));
        break;
    case PreKind::SessDmsg:
        if (sid.empty()) return Refuse(kCodeEmpty, Error("SessionId, Did 不能为空"));
        break;
    case PreKind::BleSsid:
        if (sid.empty() || Text(req, "ssid").empty()) return Refuse(kCodeEmpty, Error("SessionId, Ssid 不能为空"));
        break;
    default:
        if (sid.empty()) return Refuse(kCodeEmpty, Error("SessionId 不能为空"));
        break;
    }
    if (kind == PreKind::BleData && Text(req, "ble_data").empty())
        return Refuse(kCodeEmpty, Error("BleData 不能为空"));
    if (kind == PreKind::Flv) {
        const int32_t sec = Int32(req, "record_sec");
        if (sec > 300) return Refuse(kCodeEmpty, Error::Format("RecordSec(%d) > 300", sec));
    }
    if (kind == PreKind::Alert) {
        if (auto refused = AlertFields(req)) return *refused;
    }
    auto session = LookupSession(sid);
    if (!session.ok()) return Refuse(kCodeNoSession, session.error());
    if (kind == PreKind::DevLink && !Connected(session.value(), did))
        return Refuse(kCodeNotConnected, Error::Format("did: %s, 连接未建立", lowutil::IdEcho(did)));
    if (kind == PreKind::Av) {
        const auto* av = Sub(req, "av");
        if (!av) return Refuse(kCodeEmpty, Error("Av 不能为空"));
        const std::string avDid = Text(*av, "did");
        if (!Connected(session.value(), avDid))
            return Refuse(kCodeNotConnected, Error::Format("did: %s, 连接未建立", lowutil::IdEcho(avDid)));
    }
    if (kind != PreKind::SessNt) global::SetToken(ctx, session.value());
    return Pass();
}

}  // namespace pellwin::controller
