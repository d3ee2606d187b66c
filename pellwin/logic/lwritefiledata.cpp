#include "logic/lwritefiledata.h"

#include "logic/ravlinkop.h"

namespace pellwin::logic {

// The agent sends file data in the clear: encrypted length 0.
PELLWIN_LOGIC_FUNCTION(WriteFileData) {
    return RavlinkOp<WriteFileData::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) {
            return l.WriteFileData(static_cast<uint64_t>(req.fileid()), static_cast<uint64_t>(req.offset()), 0,
                                   Bytes(req.payload().begin(), req.payload().end()));
        },
        NoFill{}, [] { return std::string("conn.WriteFileData()"); });
}

}  // namespace pellwin::logic
