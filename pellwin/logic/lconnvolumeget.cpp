#include "logic/lconnvolumeget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVolumeGet) {
    return RavlinkOp<ConnVolumeGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::VolumeGet(l, req.channel()); },
        [](const uint32_t& v, ConnVolumeGet::Resp& r) { r.set_volume(v); },
        [&] { return Sprintf("conn.VolumeGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
