#include "logic/lconnscreenshot.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnScreenshot) {
    return RavlinkOp<ConnScreenshot::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::Screenshot(l, req.channel()); },
        [](const uauser::ScreenshotInfo& v, ConnScreenshot::Resp& r) {
            r.set_format(v.Format);
            r.set_body(std::string(v.Body.begin(), v.Body.end()));
        },
        [&] { return Sprintf("conn.Screenshot(%v)", req.channel()); });
}

}  // namespace pellwin::logic
