#include "logic/lconnalarmset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnAlarmSet) {
    const uauser::AlarmInfo alarm{req.motion(), req.sound(), req.smoke(), req.shadow()};
    return RavlinkOp<ConnAlarmSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::AlarmSet(l, req.channel(), alarm); }, NoFill{},
        [&] {
            return Sprintf("conn.AlarmSet(%v, %v)", req.channel(),
                           Sprintf("&{%d %d %d %d}", alarm.Motion, alarm.Sound, alarm.Smoke, alarm.Shadow));
        });
}

}  // namespace pellwin::logic
