#include "logic/lconnwifiapget.h"

#include "WifiAPGet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnWifiAPGet) { return PELLWIN_CAMERA_ROW(ConnWifiAPGet, WifiAPGet, ctx, req, NoChecks); }

}  // namespace pellwin::logic
