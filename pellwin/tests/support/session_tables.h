// Sessions and idle device connections put straight into the agent's
// tables, for tests of what reads them.
#pragma once

#include <memory>
#include <string>

#include "common/global/global.h"

namespace pellwin::testsupport {

inline global::SessionInfoPtr AddSession(const std::string& user, const std::string& id, int64_t lastPingSec = 0) {
    auto s = std::make_shared<global::SessionInfo>();
    s->Username = user;
    s->SessionID = id;
    s->CallbackURL = "http://cb/" + id;
    s->UserConfig = uauser::NewConfig(nullptr);
    (void)s->UserConfig->SetUserPass(user, "pw-" + user);
    s->AVQueue = std::make_shared<global::AVList>();
    s->SafeChan = std::make_shared<global::ReplyRegistry>();
    s->SetLastRecvdid("last-" + id);
    s->SetLastPingSec(lastPingSec);
    (void)global::SessionCache.Set(id, s);
    return s;
}

// A connection of the session's user that was never dialled.
inline global::ConnectionInfoPtr AddConn(const global::SessionInfoPtr& s, const std::string& did) {
    auto ci = std::make_shared<global::ConnectionInfo>();
    ci->SessionID = s->SessionID;
    ci->Did = did;
    ci->Conn = std::make_shared<uauser::Ravlink>(s->UserConfig, nullptr, did, nullptr);
    (void)global::ConnectionCache.Set(global::ConnKey(s->Username, did), ci);
    return ci;
}

// Close has already run on the connection: a second one is refused.
inline bool ConnClosed(const global::ConnectionInfoPtr& ci) {
    auto st = ci->Conn->Close();
    return !st.ok() && st.error().text() == "conn is close";
}

}  // namespace pellwin::testsupport
