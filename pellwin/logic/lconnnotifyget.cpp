#include "logic/lconnnotifyget.h"

#include "NotifyGet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnNotifyGet) { return PELLWIN_CAMERA_ROW(ConnNotifyGet, NotifyGet, ctx, req, NoChecks); }

}  // namespace pellwin::logic
