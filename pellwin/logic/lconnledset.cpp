#include "logic/lconnledset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnLedSet) {
    return RavlinkOp<ConnLedSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::LedSet(l, req.channel(), req.mode()); }, NoFill{},
        [&] { return Sprintf("conn.LedSet(%v, %v)", req.channel(), req.mode()); });
}

}  // namespace pellwin::logic
