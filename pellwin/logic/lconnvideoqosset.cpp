#include "logic/lconnvideoqosset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "logs/qelog.h"
#include "pbjson/text.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVideoQosSet) {
    logs::DefaultLog()->Debugf("req: %s", pbjson::String(req));
    return RavlinkOp<ConnVideoQosSet::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) { return uauser::VideoQosSet(l, req.channel(), req.qos(), req.speed()); }, NoFill{},
        [&] { return Sprintf("conn.VideoQosSet(%v, %v, %v)", req.channel(), req.qos(), req.speed()); });
}

}  // namespace pellwin::logic
