#include "logic/lconnsecretget.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnSecretGet) {
    return RavlinkOp<ConnSecretGet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::SecretGet(l, req.channel()); },
        [](const int32_t& v, ConnSecretGet::Resp& r) { r.set_secret(v); },
        [&] { return Sprintf("conn.SecretGet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
