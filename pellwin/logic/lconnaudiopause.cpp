#include "logic/lconnaudiopause.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnAudioPause) {
    return RavlinkOp<ConnAudioPause::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::AudioPause(l, req.channel()); }, NoFill{},
        [&] { return Sprintf("conn.AudioPause(%v)", req.channel()); });
}

}  // namespace pellwin::logic
