#include "logic/lgetavqueue.h"

#include "common/global/global.h"
#include "logic/avpacketmap.h"

namespace pellwin::logic {

// The session comes from the table, not the context: polling for packets
// needs no device and no check of its own.
PELLWIN_LOGIC_FUNCTION(GetAVQueue) {
    auto reply = std::make_shared<GetAVQueue::Resp>();
    reply->set_exist(false);
    auto found = global::SessionCache.Get(req.session_id());
    if (!found.ok() || !found.value() || !found.value()->AVQueue) return Done(reply);
    auto oldest = found.value()->AVQueue->FrontAndRemove();
    if (!oldest) return Done(reply);
    reply->set_exist(true);
    AVPacketFromCall(oldest->Value, reply->mutable_av_packet());
    return Done(reply);
}

}  // namespace pellwin::logic
