#include "logic/lconnpirget.h"

#include "PirGet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPirGet) { return PELLWIN_CAMERA_ROW(ConnPirGet, PirGet, ctx, req, NoChecks); }

}  // namespace pellwin::logic
