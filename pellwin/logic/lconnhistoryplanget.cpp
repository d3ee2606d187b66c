#include "logic/lconnhistoryplanget.h"

#include "HistoryPlanGet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryPlanGet) {
    return PELLWIN_CAMERA_ROW(ConnHistoryPlanGet, HistoryPlanGet, ctx, req, NoChecks);
}

}  // namespace pellwin::logic
