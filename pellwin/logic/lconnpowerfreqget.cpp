#include "logic/lconnpowerfreqget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPowerFreqGet) {
    return RavlinkOp<ConnPowerFreqGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::PowerFreqGet(l, req.channel()); },
        [](const uint32_t& v, ConnPowerFreqGet::Resp& r) { r.set_power_freq(v); },
        [&] { return Sprintf("conn.PowerFreqGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
