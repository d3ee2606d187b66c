#include "logic/lconnstorageformat.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnStorageFormat) {
    return RavlinkOp<ConnStorageFormat::Resp>(
        ctx, req.did(), [&](uauser::Ravlink& l) { return uauser::StorageFormat(l, req.channel()); },
        [](const int32_t& v, ConnStorageFormat::Resp& r) { r.set_code(v); },
        [&] { return Sprintf("conn.StorageFormat(%v)", req.channel()); });
}

}  // namespace pellwin::logic
