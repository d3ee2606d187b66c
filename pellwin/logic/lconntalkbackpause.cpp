#include "logic/lconntalkbackpause.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTalkbackPause) {
    return RavlinkOp<ConnTalkbackPause::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::TalkbackPause(l, req.channel()); }, NoFill{},
        [&] { return Sprintf("conn.TalkbackPause(%v)", req.channel()); });
}

}  // namespace pellwin::logic
