#include "common/global/flvcheck.h"

#include <any>
#include <atomic>

#include "common/global/flvctx.h"
#include "logs/qelog.h"

namespace pellwin::global {
namespace {

std::shared_ptr<qorvlivesrv::SessionGroup> liveSessions;

// The device's live session when the user owns its stream; marks a session
// without a stream context auto-closable.
qorvlivesrv::SessionPtr ownedLiveSession(const std::string& user, const std::string& did) {
    auto group = LiveSessions();
    if (!group) return nullptr;
    auto [live, found] = group->GetSession(did);
    if (!found || !live) return nullptr;
    auto [value, has] = live->GetValue("ctx");
    const auto* ctx = has ? std::any_cast<FlvCtxPtr>(&value) : nullptr;
    if (!ctx || !*ctx) {
        live->CanAutoClose(true);
        return nullptr;
    }
    if ((*ctx)->Uid != user) return nullptr;
    return live;
}

}  // namespace

void SetLiveSessions(std::shared_ptr<qorvlivesrv::SessionGroup> group) { std::atomic_store(&liveSessions, std::move(group)); }

std::shared_ptr<qorvlivesrv::SessionGroup> LiveSessions() { return std::atomic_load(&liveSessions); }

bool checkFlv(const ConnectionInfo& ci, const SessionInfo& si) {
    auto live = ownedLiveSession(si.Username, ci.Did);
    if (!live || !live->HasSub()) return false;
    live->CanAutoClose(true);
    logs::DefaultLog()->Debugf("uid: %s, did: %s, sessionid: %s, delay close", si.Username, ci.Did, si.SessionID);
    return true;
}

bool CheckConnExistFlv(const std::string& user, const std::string& did) {
    auto live = ownedLiveSession(user, did);
    if (!live) return false;
    live->CanAutoClose(true);
    return live->SubCount() >= 2;
}

}  // namespace pellwin::global
