#include "logic/lconnflipget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFlipGet) {
    return RavlinkOp<ConnFlipGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::FlipGet(l, req.channel()); },
        [](const int32_t& v, ConnFlipGet::Resp& r) { r.set_flip(v); },
        [&] { return Sprintf("conn.FlipGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
