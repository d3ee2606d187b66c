#include "logic/lconngetnetworkinfo.h"

#include "GetNetworkInfo.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnGetNetworkInfo) {
    return PELLWIN_CAMERA_ROW(ConnGetNetworkInfo, GetNetworkInfo, ctx, req, NoChecks);
}

}  // namespace pellwin::logic
