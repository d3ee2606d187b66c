#include "common/global/global.h"
#include "model/session.h"

namespace pellwin::model {

LogicResult<DestroyedSession::Resp> MDestroyedSession(const qorvtx::ContextPtr& ctx,
                                                      const DestroyedSession::Req& req) {
    (void)ctx;
    auto resp = std::make_shared<DestroyedSession::Resp>();
    auto gone = global::SessionCache.Get(req.session_id());
    global::SessionCache.Remove(req.session_id());
    // A broker client without its session would run for ever.
    if (gone.ok() && gone.value()) {
        if (auto mq = gone.value()->TakeMqcli()) mq->Stop();
    }
    logs::DefaultLog()->Debugf("global.SessionCache.Remove(%s), OK.", req.session_id());
    return {resp, 0, std::nullopt};
}

}  // namespace pellwin::model
