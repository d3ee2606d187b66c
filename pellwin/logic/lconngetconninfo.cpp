#include "logic/lconngetconninfo.h"

namespace pellwin::logic {

// Only the caller's own connection is reported: the figures of another
// user's connection, even one that feeds a live stream of the same camera,
// are not the caller's to see. A user holds one connection per camera, so
// the live stream's connection, when it is the caller's, is this one.
PELLWIN_LOGIC_FUNCTION(ConnGetConninfo) {
    auto reply = std::make_shared<ConnGetConninfo::Resp>();
    auto link = LookupRavlink(ctx, req.did());
    if (!link.ok()) {
        reply->set_code(1);
        return Done(reply);
    }
    const auto info = link.value()->GetConnInfo();
    reply->set_downspeed(info.DownSpeed);
    reply->set_upspeed(info.UPSpeed);
    reply->set_timems(info.ConnTimems);
    return Done(reply);
}

}  // namespace pellwin::logic
