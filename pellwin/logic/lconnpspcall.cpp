#include "logic/lconnpspcall.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPspCall) {
    return RavlinkOp<ConnPspCall::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::PspCall(l, req.channel(), req.psp_id()); }, NoFill{},
        [&] { return Sprintf("conn.PspCall(%v)", req.channel()); });
}

}  // namespace pellwin::logic
