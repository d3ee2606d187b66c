#include "logic/lconnsecretset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnSecretSet) {
    return RavlinkOp<ConnSecretSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::SecretSet(l, req.channel(), req.secret()); }, NoFill{},
        [&] { return Sprintf("conn.SecretSet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
