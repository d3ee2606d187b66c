#include "logic/lconnpspadd.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPspAdd) {
    return RavlinkOp<ConnPspAdd::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) {
            return uauser::PspAdd(l, req.channel(), req.psp_id(), req.psp_name(), req.is_def());
        },
        NoFill{}, [&] { return Sprintf("conn.PspAdd(%v)", req.channel()); });
}

}  // namespace pellwin::logic
