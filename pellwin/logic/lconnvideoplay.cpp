#include "logic/lconnvideoplay.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVideoPlay) {
    return RavlinkOp<ConnVideoPlay::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) {
            return uauser::VideoPlayAdv(l, req.channel(), req.qos(), req.speed(), req.format());
        },
        [](const uauser::VideoInfo& v, ConnVideoPlay::Resp& r) {
            r.set_code(v.Code);
            r.set_qos(v.Qos);
            r.set_fps(v.Fps);
            r.set_format(v.Format);
            r.set_render(v.Render);
        },
        [&] { return Sprintf("conn.VideoPlay(%v, %v, %v)", req.channel(), req.qos(), req.speed()); });
}

}  // namespace pellwin::logic
