#include "logic/lconneventrecordget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnEventRecordGet) {
    return RavlinkOp<ConnEventRecordGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::EventRecordGet(l, req.channel()); },
        [](const uint32_t& v, ConnEventRecordGet::Resp& r) { r.set_duration(v); },
        [&] { return Sprintf("conn.EventRecordGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
