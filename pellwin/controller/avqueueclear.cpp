#include "controller/avqueueclear.h"

#include "common/global/valuectx.h"
#include "logs/qelog.h"
#include "lowutil/boundedtext.h"

namespace pellwin::controller {

logic::LogicResult<AVQueueClear::Resp> LAVQueueClear(const qorvtx::ContextPtr& ctx, const AVQueueClear::Req& req) {
    auto reply = std::make_shared<AVQueueClear::Resp>();
    auto si = global::GetToken(ctx);
    if (!si) {
        return logic::Fail(reply, logic::kCodeNoSession,
                           Error::Format("SessionId: %s, 不存在", lowutil::IdEcho(req.session_id())));
    }
    size_t dropped = 0;
    // Packets taken one by one: a camera may push while the queue empties,
    // and those that came after the request stay for the next poll anyway.
    for (size_t n = si->AVQueue ? si->AVQueue->Len() : 0; n > 0; --n) {
        if (!si->AVQueue->FrontAndRemove()) break;
        ++dropped;
    }
    logs::DefaultLog()->Debugf("AVQueueClear, sessionid: %s, %d packets dropped.", si->SessionID,
                               static_cast<int64_t>(dropped));
    return logic::Done(reply);
}

}  // namespace pellwin::controller
