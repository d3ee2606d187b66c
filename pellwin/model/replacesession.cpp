#include "common/global/global.h"
#include "model/session.h"
#include "model/sessiontasks.h"

namespace pellwin::model {

qerpc::TaskGroup& SessionTasks() {
    static qerpc::TaskGroup tasks;
    return tasks;
}

size_t MoveSessionConns(const std::string& oldId, const std::string& newId, const std::string& user) {
    auto log = logs::DefaultLog();
    size_t moved = 0;
    for (const auto& ci : global::GetConnInfosBySessionID(oldId)) {
        if (!ci) continue;
        const std::string key = global::ConnKey(user, ci->Did);
        auto now = global::ConnectionCache.Get(key);
        // Closed or reopened since the walk: the newer entry stays as it is.
        if (!now.ok() || now.value() != ci) continue;
        auto entry = std::make_shared<global::ConnectionInfo>(*ci);
        entry->SessionID = newId;
        global::ConnectionCache.Remove(key);
        (void)global::ConnectionCache.Set(key, entry);
        auto stored = global::ConnectionCache.Get(key);
        if (!stored.ok() || stored.value() != entry) {
            log->Warnf("did: %s, uid: %s, another open stored first, sessionid %s not moved.", ci->Did, user, oldId);
            continue;
        }
        // A close whose callback ran while the entry was out found nothing
        // to remove: the entry must not outlive its connection.
        if (entry->Conn && entry->Conn->State() == uauser::Ravlink::kStateIdle) {
            global::ConnectionCache.Remove(key);
            continue;
        }
        ++moved;
        log->Debugf("did: %s, uid: %s, sessionid: %s -> %s, conn moved.", ci->Did, user, oldId, newId);
    }
    return moved;
}

void ReplaceSession(const global::SessionInfoPtr& old, const std::string& reqId, const std::string& user) {
    auto log = logs::DefaultLog();
    // The old session has left SessionCache, so nothing else stops its
    // broker client.
    if (auto mq = old->TakeMqcli()) mq->Stop();

    auto ws = old->WebsocketConn();
    log->Debugf("CS req_id: %s, user: %s , SessionCache.Get(%s) ok , has websocket: %v.", reqId, user,
                old->SessionID, ws != nullptr);
    // Without a WebSocket the connections moved to the new session already.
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
