#include "logic/lconndirlist.h"

#include "DirList.qerpc.h"
#include "logic/paramchecks.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnDirList) {
    return PELLWIN_CAMERA_ROW(ConnDirList, DirList, ctx, req, [&] { return CheckPageSize(req.page_size()); });
}

}  // namespace pellwin::logic
