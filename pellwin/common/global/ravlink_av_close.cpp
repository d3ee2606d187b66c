#include <any>
#include <atomic>

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/wsutil.h"
#include "logs/qelog.h"

namespace pellwin::global {
namespace {

std::shared_ptr<aconvert::AudioConvert> audioHander;
uauser::RavlinkCBPtr sharedHandleClose;

void releaseConversion(const std::string& did, int64_t ctype) {
    auto h = AudioHander();
    if (!h) return;
    auto st = h->DestroyedFD(did, ctype);
    if (!st.ok()) logs::DefaultLog()->Warnf("Close, AudioHander.DestroyedFD(), did: %s, %s.", did, st.error());
}

// The device's live session when its stream belongs to the user.
void closeOwnLiveSession(const std::string& userid, const std::string& did) {
    auto group = LiveSessions();
    if (!group) return;
    auto [live, found] = group->GetSession(did);
    if (!found || !live) return;
    auto [value, has] = live->GetValue("ctx");
    const auto* ctx = has ? std::any_cast<FlvCtxPtr>(&value) : nullptr;
    if (!ctx || !*ctx || (*ctx)->Uid != userid) return;
    group->CloseSession(did);
}

}  // namespace

void SetAudioHander(std::shared_ptr<aconvert::AudioConvert> h) { std::atomic_store(&audioHander, std::move(h)); }
std::shared_ptr<aconvert::AudioConvert> AudioHander() { return std::atomic_load(&audioHander); }

uauser::RavlinkCBPtr SharedHandleClose() { return std::atomic_load(&sharedHandleClose); }
void SetSharedHandleClose(uauser::RavlinkCBPtr h) { std::atomic_store(&sharedHandleClose, std::move(h)); }

void ClosecbNotice(const std::string& userid, const std::string& did) {
    auto s = GetSessionInfoByDidAdv(userid, did);
    if (!s.Session || !s.WebsocketConn) {
        logs::DefaultLog()->Warnf("websocket, ClosecbNotice, uid: %s, did: %s, session not find.", userid, did);
        return;
    }
    const std::string method = "CloseconnCallback";
    const WsMsg msg{{"did", did}, {"method", method}};
    (void)WebsocketWriteMsg(Sprintf("did: %s, method: %s, func: %s", did, method, "ClosecbNotice"),
                            s.WebsocketConn, msg, s.Session->WebsocketLock);
}

void HandleClose::CloseCB(const std::string& userid, const std::string& did, const std::string& connText) {
    auto log = logs::DefaultLog();
    ClosecbNotice(userid, did);
    log->Debugf("did: %s, uid: %s, close conn.", did, userid);
    auto [link, ok] = GetRavlink(userid, did);
    if (!ok || !link) {
        if (auto h = AudioHander()) h->DesctroyedDid(did);
        log->Errorf("Close, uid: %s, did: %s, 没有发现连接", userid, did);
        return;
    }
    if (link->C2dState.load() == 1) releaseConversion(did, link->C2dCtype.load());
    if (link->C2aState.load() == 1) releaseConversion(did, link->C2aCtype.load());
    // A newer connection stored under the same key keeps its entry when an
    // older one closes late.
    // Nothing can store under the key while our entry is there, so the
    // check and the removal need no common lock.
    if (link->String() == connText) ConnectionCache.Remove(ConnKey(userid, did));
    closeOwnLiveSession(userid, did);
}

}  // namespace pellwin::global
