#include "logic/lconnfilethumlist.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileThumList) {
    return RavlinkOp<ConnFileThumList::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::FileThumList(l, req.thum_fid(), req.thum_mode()); },
        FillThum<ConnFileThumList::Resp>,
        [&] { return Sprintf("conn.FileThumList(%v, %v)", req.thum_fid(), req.thum_mode()); });
}

}  // namespace pellwin::logic
