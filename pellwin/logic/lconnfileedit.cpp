#include "logic/lconnfileedit.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileEdit) {
    return RavlinkOp<ConnFileEdit::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) { return uauser::FileEdit(l, req.dir_path(), req.file_name(), req.file_id()); },
        NoFill{}, [&] { return Sprintf("conn.FileEdit(%v, %v, %v)", req.dir_path(), req.file_name(), req.file_id()); });
}

}  // namespace pellwin::logic
