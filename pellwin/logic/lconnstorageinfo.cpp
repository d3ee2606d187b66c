#include "logic/lconnstorageinfo.h"

#include "StorageInfo.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnStorageInfo) { return PELLWIN_CAMERA_ROW(ConnStorageInfo, StorageInfo, ctx, req, NoChecks); }

}  // namespace pellwin::logic
