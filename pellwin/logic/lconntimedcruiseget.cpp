#include "logic/lconntimedcruiseget.h"

#include "TimedcruiseGet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTimedcruiseGet) {
    return PELLWIN_CAMERA_ROW(ConnTimedcruiseGet, TimedcruiseGet, ctx, req, NoChecks);
}

}  // namespace pellwin::logic
