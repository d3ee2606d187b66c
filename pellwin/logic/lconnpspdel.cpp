#include "logic/lconnpspdel.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPspDel) {
    return RavlinkOp<ConnPspDel::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::PspDel(l, req.channel(), req.psp_id()); }, NoFill{},
        [&] { return Sprintf("conn.PspDel(%v)", req.channel()); });
}

}  // namespace pellwin::logic
