#include "logic/lconntimeget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTimeGet) {
    return RavlinkOp<ConnTimeGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::TimeGet(l, req.channel()); },
        [](const uauser::TimeInfo& v, ConnTimeGet::Resp& r) {
            r.set_dst(v.Dst ? 1 : 0);
            r.set_now_time(v.NowTime);
            r.set_offset(v.Offset);
            r.set_time_zone(v.TimeZone);
        },
        [&] { return Sprintf("conn.TimeGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
