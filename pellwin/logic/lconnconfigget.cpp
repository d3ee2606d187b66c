#include "logic/lconnconfigget.h"

#include "ConfigGet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnConfigGet) { return PELLWIN_CAMERA_ROW(ConnConfigGet, ConfigGet, ctx, req, NoChecks); }

}  // namespace pellwin::logic
