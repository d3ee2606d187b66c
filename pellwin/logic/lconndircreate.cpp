#include "logic/lconndircreate.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnDirCreate) {
    return RavlinkOp<ConnDirCreate::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::DirCreate(l, req.dir_path(), req.dir_name()); },
        NoFill{}, [&] { return Sprintf("conn.DirCreate(%v, %s)", req.dir_path(), req.dir_name()); });
}

}  // namespace pellwin::logic
