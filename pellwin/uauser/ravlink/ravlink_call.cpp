#include "uauser/ravlink/ravlink_call.h"

#include "logs/qelog.h"
#include "qerpc/tcpcliconn.h"
#include "qerpc/udpcliconn.h"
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

ContextPtr CallContext(const qerpc::RPCCliConnPtr& conn) {
    // A LAN or relay link is TCP, a P2P link UDP: each keeps its own time-out.
    int64_t timeoutMs = 3000;
    if (auto tcp = std::dynamic_pointer_cast<qerpc::TCPCliConn>(conn)) {
        timeoutMs = tcp->SyncWriteTimeoutMs.load();
    } else if (auto udp = std::dynamic_pointer_cast<qerpc::UDPCliConn>(conn)) {
        timeoutMs = udp->SyncWriteTimeoutMs.load();
    }
    return Context::WithTimeout(Context::Background(), std::chrono::milliseconds(timeoutMs));
}

}  // namespace pellwin::uauser::ravcall
