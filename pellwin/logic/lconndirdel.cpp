#include "logic/lconndirdel.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnDirDel) {
    return RavlinkOp<ConnDirDel::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::DirDel(l, req.dir_path(), req.dir_name()); }, NoFill{},
        [&] { return Sprintf("conn.DirDel(%v, %s)", req.dir_path(), req.dir_name()); });
}

}  // namespace pellwin::logic
