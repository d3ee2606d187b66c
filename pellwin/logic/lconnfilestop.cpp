#include "logic/lconnfilestop.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileStop) {
    return RavlinkOp<ConnFileStop::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::FileStop(l, req.channel(), req.file_id()); }, NoFill{},
        [&] { return Sprintf("conn.FileStop(%v)", req.channel()); });
}

}  // namespace pellwin::logic
