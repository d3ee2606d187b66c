#include "logic/lconnhistorydays.h"

#include "HistoryDays.qerpc.h"
#include "logic/paramchecks.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryDays) {
    return PELLWIN_CAMERA_ROW(ConnHistoryDays, HistoryDays, ctx, req,
                              [&] { return CheckMonthYear(req.month(), req.year()); });
}

}  // namespace pellwin::logic
