#include "logic/lconnvideopause.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVideoPause) {
    return RavlinkOp<ConnVideoPause::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::VideoPause(l, req.channel()); }, NoFill{},
        [&] { return Sprintf("conn.VideoPause(%v)", req.channel()); });
}

}  // namespace pellwin::logic
