#include "logic/lconnhistorydaylist.h"

#include "HistoryDayList.qerpc.h"
#include "logic/paramchecks.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryDayList) {
    return PELLWIN_CAMERA_ROW(ConnHistoryDayList, HistoryDayList, ctx, req, [&] {
        if (Check day = CheckDay(req.day()); day) return day;
        return CheckPageSize(req.page_size());
    });
}

}  // namespace pellwin::logic
