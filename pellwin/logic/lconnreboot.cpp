#include "logic/lconnreboot.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnReboot) {
    return RavlinkOp<ConnReboot::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::Reboot(l, req.channel()); }, NoFill{},
        [&] { return Sprintf("conn.Reboot(%v)", req.channel()); });
}

}  // namespace pellwin::logic
