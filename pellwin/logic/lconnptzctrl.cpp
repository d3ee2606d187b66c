#include "logic/lconnptzctrl.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPtzCtrl) {
    return RavlinkOp<ConnPtzCtrl::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) {
            return uauser::PtzCtrl(l, req.channel(), uauser::PtzInfo{req.func_code(), req.para1(), req.para2()});
        },
        NoFill{}, [&] { return Sprintf("conn.PtzCtrl(%v)", req.channel()); });
}

}  // namespace pellwin::logic
