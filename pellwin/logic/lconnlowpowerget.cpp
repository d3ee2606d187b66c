#include "logic/lconnlowpowerget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_iot.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnLowPowerGet) {
    return RavlinkOp<ConnLowPowerGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::GetLowPowerState(l, req.channel()); },
        [](int32_t state, ConnLowPowerGet::Resp& r) { r.set_state(state); },
        [&] { return Sprintf("did: %s, channel: %d", req.did(), req.channel()); }, kCodeLowPower);
}

}  // namespace pellwin::logic
