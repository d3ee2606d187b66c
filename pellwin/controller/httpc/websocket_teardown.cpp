#include "common/global/flvcheck.h"
#include "common/global/global.h"
#include "controller/httpc/websocket_dispatch.h"
#include "logs/qelog.h"

namespace pellwin::controller::httpc {

bool TeardownWebsocketSession(const global::SessionInfoPtr& s, const global::WebsocketConnPtr& conn) {
    auto log = logs::DefaultLog();
    if (!s->ClearWebsocketConnIf(conn)) return false;
    const std::string& sid = s->SessionID;
    if (auto mq = s->TakeMqcli()) {
        log->Debugf("HandleWebsocket, sessionid: %s, si.Mqcli.Stop().", sid);
        mq->Stop();
    }
    global::SessionCache.Remove(sid);
    const auto conns = global::GetConnsBySessionID(sid);
    log->Warnf("global.SessionCache.Remove(sid), remove sid: %s, ok, close conns(%d) starting...", sid,
               int64_t(conns.size()));
    const std::string remote = conn->RemoteAddr();
    for (const auto& c : conns) {
        if (!c) continue;
        const std::string did = c->GetDid();
        if (global::CheckConnExistFlv(s->Username, did)) {
            log->Warnf("%s, sessionid: %s, did: %s,  close skip, session delay close.", remote, sid, did);
            continue;
        }
        log->Debugf("%s, sessionid: %s, did: %s,  Close.", remote, sid, did);
        (void)c->Close();
    }
    conn->Close();
    return true;
}

}  // namespace pellwin::controller::httpc
