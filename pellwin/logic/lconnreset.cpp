#include "logic/lconnreset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnReset) {
    return RavlinkOp<ConnReset::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::Reset(l, req.channel()); }, NoFill{},
        [&] { return Sprintf("conn.Reset(%v)", req.channel()); });
}

}  // namespace pellwin::logic
