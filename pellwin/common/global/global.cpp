#include "common/global/global.h"

#include "logs/qelog.h"

namespace pellwin::global {

mcache::Cache<SessionInfoPtr> SessionCache;
mcache::Cache<ConnectionInfoPtr> ConnectionCache;
mcache::Cache<int64_t> Closecache;
mcache::Cache<std::string> WebSocketCache;

namespace {
uauser::QorvSdkCBPtr userAgentCB;
}  // namespace

void SetUserAgentCB(uauser::QorvSdkCBPtr cb) { std::atomic_store(&userAgentCB, std::move(cb)); }
uauser::QorvSdkCBPtr UserAgentCB() { return std::atomic_load(&userAgentCB); }

std::string ConnKey(const std::string& user, const std::string& did) { return user + "-" + did; }

std::pair<uauser::RavlinkPtr, bool> GetRavlink(const std::string& user, const std::string& did) {
    auto ci = ConnectionCache.Get(ConnKey(user, did));
    if (!ci.ok() || !ci.value()) return {nullptr, false};
    return {ci.value()->Conn, true};
}

SessionByDid GetSessionInfoByDidAdv(const std::string& user, const std::string& did) {
    const std::string key = ConnKey(user, did);
    auto ci = ConnectionCache.Get(key);
    if (!ci.ok()) {
        logs::DefaultLog()->Warnf("GetSessionInfoByDidAdv, ConnectionCache.Get(): %s,  %s.", key, ci.error());
        return {};
    }
    auto si = SessionCache.Get(ci.value()->SessionID);
    if (!si.ok()) return {};
    const SessionInfoPtr& s = si.value();
    return {s, s->CallbackURL, s->AVQueue, s->WebsocketConn(), s->LastRecvdid(), s->RecvmsgChan(), &s->WebsocketLock};
}

SessionInfoPtr GetSessionInfoByUser(const std::string& user) {
    SessionInfoPtr found;
    (void)SessionCache.IterCb([&](const std::string&, const SessionInfoPtr& s) {
        if (s && s->Username == user) found = s;
    });
    return found;
}

std::string GetSessionByUser(const std::string& user) {
    auto s = GetSessionInfoByUser(user);
    return s ? s->SessionID : std::string();
}

SessionByUser GetSessionInfoByUserAdv(const std::string& user) {
    auto s = GetSessionInfoByUser(user);
    if (!s) return {};
    return {s->CallbackURL, s->AVQueue, s->WebsocketConn(), s->RecvmsgChan(), &s->WebsocketLock};
}

std::vector<ConnectionInfoPtr> GetConnInfosBySessionID(const std::string& sessionID) {
    std::vector<ConnectionInfoPtr> out;
    (void)ConnectionCache.IterCb([&](const std::string&, const ConnectionInfoPtr& ci) {
        if (ci && ci->SessionID == sessionID) out.push_back(ci);
    });
    return out;
}

std::vector<uauser::RavlinkPtr> GetConnsBySessionID(const std::string& sessionID) {
    std::vector<uauser::RavlinkPtr> out;
    for (const auto& ci : GetConnInfosBySessionID(sessionID)) out.push_back(ci->Conn);
    return out;
}

}  // namespace pellwin::global
