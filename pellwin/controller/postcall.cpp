#include "controller/postcall.h"

#include <google/protobuf/descriptor.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "controller/cloudalert.h"
#include "controller/cloudplay.h"
#include "controller/sessionsteps.h"
#include "logs/qelog.h"

namespace pellwin::controller {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

std::string Text(const Message& m, const char* name) {
    const auto* f = m.GetDescriptor()->FindFieldByName(name);
    if (!f || f->is_repeated() || f->cpp_type() != FieldDescriptor::CPPTYPE_STRING) return {};
    return m.GetReflection()->GetString(m, f);
}

void AddDids(const qorvtx::ContextPtr& ctx, const Message& req, uint64_t code) {
    if (code != 0) return;
    const auto* f = req.GetDescriptor()->FindFieldByName("dids");
    if (!f || !f->is_repeated() || f->cpp_type() != FieldDescriptor::CPPTYPE_STRING) return;
    const auto* refl = req.GetReflection();
    const int n = refl->FieldSize(req, f);
    auto session = global::GetToken(ctx);
    if (n == 0 || !session || !session->UserConnCache) return;
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.StartArray();
    for (int i = 0; i < n; ++i) {
        const std::string did = refl->GetRepeatedString(req, f, i);
        w.String(did.data(), static_cast<rapidjson::SizeType>(did.size()));
    }
    w.EndArray();
    (void)session->UserConnCache->AddDids(std::string(out.GetString(), out.GetSize()));
}

// Only after an accepted request: a caller holding an old session id must
// not close the connections a newer session of the id took over.
void CloseSessionConns(const Message& req, uint64_t code) {
    if (code != 0) return;
    const std::string sid = Text(req, "session_id");
    for (const auto& conn : global::GetConnsBySessionID(sid)) {
        if (!conn) continue;
        logs::DefaultLog()->Debugf("%s, sessionid: %s, Close.", conn->String(), sid);
        (void)conn->Close();
    }
}

}  // namespace

void PostCall(PostKind kind, const qorvtx::ContextPtr& ctx, const Message& req, Message* resp,
              uint64_t code) {
    switch (kind) {
    case PostKind::Empty:
        return;
    case PostKind::AddDids:
        return AddDids(ctx, req, code);
    case PostKind::CloseSessionConns:
        return CloseSessionConns(req, code);
    case PostKind::SessionLog:
        if (const auto* r = dynamic_cast<const CreateSession::Req*>(&req))
            CreateSessionPostCall(ctx, *r, dynamic_cast<const CreateSession::Resp*>(resp), code);
        return;
    case PostKind::SessionClose:
        if (const auto* r = dynamic_cast<const DestroyedSession::Req*>(&req)) DestroyedSessionPostCall(ctx, *r, code);
        return;
    case PostKind::FilePlay:
        if (const auto* r = dynamic_cast<const PlayCloudFile::Req*>(&req)) PlayCloudFilePostCall(ctx, *r, code);
        return;
    case PostKind::AlertPlay:
        if (const auto* r = dynamic_cast<const PlayCloudByAlert::Req*>(&req))
            PlayCloudByAlertPostCall(ctx, *r, dynamic_cast<PlayCloudByAlert::Resp*>(resp), code);
        return;
    }
}

}  // namespace pellwin::controller
