#include <chrono>

#include "common/global/flvcheck.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "logic/lclosedevice.h"
#include "logic/lopendevice.h"
#include "logs/qelog.h"

namespace pellwin::logic {

LogicResult<CloseDevice::Resp> LCloseDevice(const qorvtx::ContextPtr& ctx, const CloseDevice::Req& req) {
    using namespace std::chrono;
    auto log = logs::DefaultLog();
    auto reply = std::make_shared<CloseDevice::Resp>();
    auto si = global::GetToken(ctx);
    if (!si) return Fail(reply, kCodeNoSession, Error::Format("SessionId: %s, 不存在", req.session_id()));
    const std::string& did = req.did();
    const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    (void)global::Closecache.Set(global::ConnKey(si->Username, did), now);

    auto [link, ok] = global::GetRavlink(si->Username, did);
    if (!ok || !link) return Fail(reply, kCodeNoConnection, Error::Format("did: %s, 没有发现连接", did));
    if (global::CheckConnExistFlv(si->Username, did) && req.must() != 1) {
        log->Warnf("did: %s, uid: %s, sid: %s, close skip, session delay close", did, si->Username,
                   req.session_id());
        return Done(reply);
    }
    if (auto st = link->Close(); !st.ok())
        return Fail(reply, kCodeDeviceFailed, Error::Format("conn.Close(), %s", st.error()));
    log->Debugf("did: %s, uid: %s, sid: %s, conn close", did, si->Username, req.session_id());
    return Done(reply);
}

}  // namespace pellwin::logic
