#include "logic/lconneventrecordset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnEventRecordSet) {
    return RavlinkOp<ConnEventRecordSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::EventRecordSet(l, req.channel(), req.duration()); },
        NoFill{}, [&] { return Sprintf("conn.EventRecordSet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
