#include "logic/lconnpirset.h"

#include "PirSet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

// A request without its sensor setting has nothing to send.
PELLWIN_LOGIC_FUNCTION(ConnPirSet) {
    auto noSetting = [&]() -> Check {
        if (!req.has_pir()) return Refusal{kCodeParam, Error("req.Pir 不能为空")};
        return std::nullopt;
    };
    return PELLWIN_CAMERA_ROW(ConnPirSet, PirSet, ctx, req, noSetting);
}

}  // namespace pellwin::logic
