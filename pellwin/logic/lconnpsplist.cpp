#include "logic/lconnpsplist.h"

#include "PspList.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPspList) { return PELLWIN_CAMERA_ROW(ConnPspList, PspList, ctx, req, NoChecks); }

}  // namespace pellwin::logic
