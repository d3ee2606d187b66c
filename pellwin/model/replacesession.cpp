#include "common/global/global.h"
#include "model/session.h"
#include "model/sessiontasks.h"

namespace pellwin::model {

qerpc::TaskGroup& SessionTasks() {
    static qerpc::TaskGroup tasks;
    return tasks;
}

void ReplaceSession(const global::SessionInfoPtr& old, const std::string& reqId, const std::string& user) {
    auto log = logs::DefaultLog();
    // The old session has left SessionCache, so nothing else stops its
    // broker client.
    if (auto mq = old->TakeMqcli()) mq->Stop();

    auto ws = old->WebsocketConn();
    log->Debugf("CS req_id: %s, user: %s , SessionCache.Get(%s) ok , has websocket: %v.", reqId, user,
                old->SessionID, ws != nullptr);
    // Without a WebSocket the connections, keyed by user, serve the new session.
    if (!ws) return;

    log->Debugf("CS req_id: %s, user: %s , 开始关闭旧websocket", reqId, user);
    global::WebSocketCache.Remove(ws->RemoteAddr());
    std::string closedConns;
    for (const auto& ci : global::GetConnInfosBySessionID(old->SessionID)) {
        const std::string text = ci->Conn ? ci->Conn->String() : std::string();
        log->Debugf("CS req_id: %s, user: %s , 关闭已经存在的连接,  %s, sessionid: %s, Close.", reqId, user, text,
                    old->SessionID);
        if (ci->Conn) (void)ci->Conn->Close();
        closedConns += (closedConns.empty() ? "" : ",") + ci->Did;
    }
    if (auto taken = old->TakeWebsocketConn()) taken->Close();
    log->With("conns", closedConns)
        ->Debugf("CS req_id: %s, user: %s , sessionid: %s, global.WebSocketCache.Remove() Close, and Close exist Conns.",
                 reqId, user, old->SessionID);
}

}  // namespace pellwin::model
