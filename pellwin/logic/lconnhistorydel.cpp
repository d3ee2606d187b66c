#include "logic/lconnhistorydel.h"

#include "HistoryDel.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryDel) { return PELLWIN_CAMERA_ROW(ConnHistoryDel, HistoryDel, ctx, req, NoChecks); }

}  // namespace pellwin::logic
