#include "logic/lconnircutget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnIRCutGet) {
    return RavlinkOp<ConnIRCutGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::IRCutGet(l, req.channel()); },
        [](const int32_t& v, ConnIRCutGet::Resp& r) { r.set_mode(v); },
        [&] { return Sprintf("conn.IRCutGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
