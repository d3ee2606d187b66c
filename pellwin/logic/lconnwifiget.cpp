#include "logic/lconnwifiget.h"

#include "WifiGet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnWifiGet) { return PELLWIN_CAMERA_ROW(ConnWifiGet, WifiGet, ctx, req, NoChecks); }

}  // namespace pellwin::logic
