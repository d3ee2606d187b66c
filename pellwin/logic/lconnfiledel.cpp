#include "logic/lconnfiledel.h"

#include "FileDel.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileDel) { return PELLWIN_CAMERA_ROW(ConnFileDel, FileDel, ctx, req, NoChecks); }

}  // namespace pellwin::logic
