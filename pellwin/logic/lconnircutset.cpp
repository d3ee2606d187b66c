#include "logic/lconnircutset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnIRCutSet) {
    return RavlinkOp<ConnIRCutSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::IRCutSet(l, req.channel(), req.mode()); }, NoFill{},
        [&] { return Sprintf("conn.IRCutSet(%v, %v)", req.channel(), req.mode()); });
}

}  // namespace pellwin::logic
