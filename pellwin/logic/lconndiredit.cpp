#include "logic/lconndiredit.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnDirEdit) {
    return RavlinkOp<ConnDirEdit::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) { return uauser::DirEdit(l, req.dir_path(), req.old_dir_name(), req.new_dir_name()); },
        NoFill{},
        [&] { return Sprintf("conn.DirEdit(%v, %s, %s)", req.dir_path(), req.old_dir_name(), req.new_dir_name()); });
}

}  // namespace pellwin::logic
