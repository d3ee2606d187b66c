#include "logic/lconnhistoryplay.h"

#include "baselib/common/format.h"
#include "logic/ravlinkop.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryPlay) {
    // The operation gives no render value: the reply's stays 0.
    return RavlinkOp<ConnHistoryPlay::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) { return uauser::HistoryPlay(l, req.channel(), req.file_id(), req.start_time()); },
        [](const uauser::AudioInfo& v, ConnHistoryPlay::Resp& r) {
            r.set_code(v.Code);
            r.set_codec(v.Codec);
            r.set_rate(v.Rate);
            r.set_bit(v.Bit);
            r.set_track(v.Track);
        },
        [&] { return Sprintf("conn.HistoryPlay(%v, %v)", req.channel(), req.file_id()); });
}

}  // namespace pellwin::logic
