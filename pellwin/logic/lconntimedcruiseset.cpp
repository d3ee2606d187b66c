#include "logic/lconntimedcruiseset.h"

#include "TimedcruiseSet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTimedcruiseSet) {
    return PELLWIN_CAMERA_ROW(ConnTimedcruiseSet, TimedcruiseSet, ctx, req, NoChecks);
}

}  // namespace pellwin::logic
