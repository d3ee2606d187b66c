#include "logic/lwriteavdata.h"

#include "logic/avpacketmap.h"
#include "logic/ravlinkop.h"

namespace pellwin::logic {

// The packet names its camera: av.did, not a did of the request's own.
PELLWIN_LOGIC_FUNCTION(WriteAVData) {
    return RavlinkOp<WriteAVData::Resp>(
        ctx, req.av().did(), [&](uauser::Ravlink& l) { return l.WriteAVData(AVPacketToCall(req.av())); }, NoFill{},
        [] { return std::string("conn.WriteAVData()"); });
}

}  // namespace pellwin::logic
