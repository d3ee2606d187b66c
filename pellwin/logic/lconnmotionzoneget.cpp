#include "logic/lconnmotionzoneget.h"

#include "MotionzoneGet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnMotionzoneGet) {
    return PELLWIN_CAMERA_ROW(ConnMotionzoneGet, MotionzoneGet, ctx, req, NoChecks);
}

}  // namespace pellwin::logic
