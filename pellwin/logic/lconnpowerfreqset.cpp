#include "logic/lconnpowerfreqset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPowerFreqSet) {
    return RavlinkOp<ConnPowerFreqSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::PowerFreqSet(l, req.channel(), req.power_freq()); },
        NoFill{}, [&] { return Sprintf("conn.PowerFreqSet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
