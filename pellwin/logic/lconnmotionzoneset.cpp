#include "logic/lconnmotionzoneset.h"

#include "MotionzoneSet.qerpc.h"
#include "logic/cameracall.h"
#include "common/global/valuectx.h"

namespace pellwin::logic {

// A null rectangle of a JSON request has nothing to send: refused before
// the camera sees any of the zone.
PELLWIN_LOGIC_FUNCTION(ConnMotionzoneSet) {
    auto nullRectangle = [&]() -> Check {
        const auto v = global::GetCtxValue(ctx);
        if (!v) return std::nullopt;
        for (int i = 0; i < req.points_size(); ++i)
            if (v->NullEntries.count(&req.points(i)))
                return Refusal{kCodeParam, Error::Format("req.Points[%d] 不能为空", i)};
        return std::nullopt;
    };
    return PELLWIN_CAMERA_ROW(ConnMotionzoneSet, MotionzoneSet, ctx, req, nullRectangle);
}

}  // namespace pellwin::logic
