#include "logic/lconnvolumeset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVolumeSet) {
    return RavlinkOp<ConnVolumeSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::VolumeSet(l, req.channel(), req.volume()); }, NoFill{},
        [&] { return Sprintf("conn.VolumeSet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
