#include "logic/lconnvideochanchange.h"

#include "VideoChanChange.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVideoChanChange) {
    return PELLWIN_CAMERA_ROW(ConnVideoChanChange, VideoChanChange, ctx, req, NoChecks);
}

}  // namespace pellwin::logic
