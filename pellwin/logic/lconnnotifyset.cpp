#include "logic/lconnnotifyset.h"

#include "NotifySet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnNotifySet) { return PELLWIN_CAMERA_ROW(ConnNotifySet, NotifySet, ctx, req, NoChecks); }

}  // namespace pellwin::logic
