#include "uauser/ravlink/ravlink_call.h"

#include "logs/qelog.h"
#include "pbjson/encode.h"

namespace pellwin::uauser::ravcall {

Error Failed(const Ravlink& link, const char* name, const Error& e) {
    logs::DefaultLog()->Errorf("%s, did: %s, %s.", name, link.Did(), e);
    return e;
}

void Succeeded(const Ravlink& link, const char* name, int64_t rttMs, const google::protobuf::Message& req,
               const google::protobuf::Message* resp) {
    auto log = logs::DefaultLog();
    if (!log->Enabled(logs::Level::Debug)) return;
    const std::string msg = Sprintf("%s, did: %s, uid: %s, rtt: %d.", name, link.Did(), link.Userid(), rttMs);
    // The redacting printer: pass phrases and keys never reach the log.
    if (resp)
        log->Debugw(msg, "req", logs::Json{pbjson::LogJson(req)}, "resp", logs::Json{pbjson::LogJson(*resp)});
    else
        log->Debugw(msg, "req", logs::Json{pbjson::LogJson(req)});
}

ContextPtr CallContext(const qerpc::TCPCliConnPtr& conn) {
    return Context::WithTimeout(Context::Background(), std::chrono::milliseconds(conn->SyncWriteTimeoutMs.load()));
}

}  // namespace pellwin::uauser::ravcall
