#include "logic/lconnfileattrset.h"

#include "FileAttrSet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileAttrSet) { return PELLWIN_CAMERA_ROW(ConnFileAttrSet, FileAttrSet, ctx, req, NoChecks); }

}  // namespace pellwin::logic
