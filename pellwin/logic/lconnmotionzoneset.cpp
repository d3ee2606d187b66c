#include "logic/lconnmotionzoneset.h"

#include "MotionzoneSet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnMotionzoneSet) {
    return PELLWIN_CAMERA_ROW(ConnMotionzoneSet, MotionzoneSet, ctx, req, NoChecks);
}

}  // namespace pellwin::logic
