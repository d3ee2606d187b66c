#include "logic/lconnpirset.h"

#include "PirSet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPirSet) { return PELLWIN_CAMERA_ROW(ConnPirSet, PirSet, ctx, req, NoChecks); }

}  // namespace pellwin::logic
