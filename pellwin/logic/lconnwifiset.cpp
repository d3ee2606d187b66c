#include "logic/lconnwifiset.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnWifiSet) {
    return RavlinkOp<ConnWifiSet::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::WifiSet(l, req.channel(), req.ssid(), req.pwd()); },
        NoFill{}, [&] { return Sprintf("conn.WifiSet(%v)", req.channel()); });
}

}  // namespace pellwin::logic
