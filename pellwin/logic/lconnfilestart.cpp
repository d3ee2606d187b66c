#include "logic/lconnfilestart.h"

#include "FileStart.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileStart) { return PELLWIN_CAMERA_ROW(ConnFileStart, FileStart, ctx, req, NoChecks); }

}  // namespace pellwin::logic
