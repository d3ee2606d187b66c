#include "logic/lconnhistorypause.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryPause) {
    return RavlinkOp<ConnHistoryPause::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::HistoryPause(l, req.channel(), req.file_id()); },
        NoFill{}, [&] { return Sprintf("conn.HistoryPause(%v, %v)", req.channel(), req.file_id()); });
}

}  // namespace pellwin::logic
