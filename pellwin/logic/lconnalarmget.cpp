#include "logic/lconnalarmget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnAlarmGet) {
    return RavlinkOp<ConnAlarmGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::AlarmGet(l, req.channel()); },
        [](const uauser::AlarmInfo& v, ConnAlarmGet::Resp& r) {
            r.set_motion(v.Motion);
            r.set_sound(v.Sound);
            r.set_smoke(v.Smoke);
            r.set_shadow(v.Shadow);
        },
        [&] { return Sprintf("conn.AlarmGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
