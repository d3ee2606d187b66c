#include "logic/lconnledget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnLedGet) {
    return RavlinkOp<ConnLedGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::LedGet(l, req.channel()); },
        [](const int32_t& v, ConnLedGet::Resp& r) { r.set_mode(v); },
        [&] { return Sprintf("conn.LedGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
