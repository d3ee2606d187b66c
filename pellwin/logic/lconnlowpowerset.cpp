#include "logic/lconnlowpowerset.h"

#include "uauser/ravlink/ravlink_iot.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnLowPowerSet) {
    auto reply = std::make_shared<ConnLowPowerSet::Resp>();
    auto link = LookupRavlink(ctx, req.did());
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    // A refused state change is a failure with the low-power code, its text
    // the operation's own; the number a success gives is not used.
    auto r = uauser::SetLowPowerState(*link.value(), req.channel(), req.state());
    if (!r.ok()) return Fail(reply, kCodeLowPower, r.error());
    return Done(reply);
}

}  // namespace pellwin::logic
