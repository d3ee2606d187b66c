#include "logic/lconnflipset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFlipSet) {
    return RavlinkOp<ConnFlipSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::FlipSet(l, req.channel(), req.flip()); }, NoFill{},
        [&] { return Sprintf("conn.FlipSet(%v, %v)", req.channel(), req.flip()); });
}

}  // namespace pellwin::logic
