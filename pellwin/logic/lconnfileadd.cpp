#include "logic/lconnfileadd.h"

#include "FileAdd.qerpc.h"
#include "logic/paramchecks.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileAdd) {
    return PELLWIN_CAMERA_ROW(ConnFileAdd, FileAdd, ctx, req,
                              [&] { return CheckFileAdd(req.dir_path(), req.file_id(), req.create_timesec()); });
}

}  // namespace pellwin::logic
