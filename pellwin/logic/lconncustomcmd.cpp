#include "logic/lconncustomcmd.h"

#include "CustomCmd.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnCustomCmd) { return PELLWIN_CAMERA_ROW(ConnCustomCmd, CustomCmd, ctx, req, NoChecks); }

}  // namespace pellwin::logic
