#include "logic/lconntimeset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTimeSet) {
    // Only 1 means daylight saving; any other value sends the flag cleared.
    return RavlinkOp<ConnTimeSet::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) {
            return uauser::TimeSet(l, req.channel(), req.dst() == 1, req.now_time(), req.time_zone(), req.offset());
        },
        NoFill{}, [&] { return Sprintf("conn.TimeSet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
