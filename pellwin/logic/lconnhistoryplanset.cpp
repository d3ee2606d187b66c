#include "logic/lconnhistoryplanset.h"

#include "HistoryPlanSet.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryPlanSet) {
    return PELLWIN_CAMERA_ROW(ConnHistoryPlanSet, HistoryPlanSet, ctx, req, NoChecks);
}

}  // namespace pellwin::logic
