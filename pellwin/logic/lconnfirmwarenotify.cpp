#include "logic/lconnfirmwarenotify.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFirmwareNotify) {
    // The reply has a rate field: the rate the camera gives goes into it.
    return RavlinkOp<ConnFirmwareNotify::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::FirmwareNotify(l, req.channel()); },
        [](const int32_t& v, ConnFirmwareNotify::Resp& r) { r.set_rate(v); },
        [&] { return Sprintf("conn.FirmwareNotify(%v)", req.channel()); });
}

}  // namespace pellwin::logic
