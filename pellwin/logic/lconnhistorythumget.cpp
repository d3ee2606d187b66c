#include "logic/lconnhistorythumget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryThumGet) {
    return RavlinkOp<ConnHistoryThumGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::HistoryThumGet(l, req.channel(), req.thum_fid()); },
        FillThum<ConnHistoryThumGet::Resp>,
        [&] { return Sprintf("conn.HistoryThumGet(%v, %v)", req.channel(), req.thum_fid()); });
}

}  // namespace pellwin::logic
