#include "logic/lconnaudioplay.h"

#include "baselib/common/format.h"
#include "common/global/ravlink_av.h"
#include "common/global/valuectx.h"
#include "logic/openconvert.h"
#include "logs/qelog.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnAudioPlay) {
    auto reply = std::make_shared<ConnAudioPlay::Resp>();
    auto si = global::GetToken(ctx);
    if (si) si->SetLastRecvdid("");
    auto link = LookupRavlink(ctx, req.did());
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    auto& l = *link.value();
    auto info = uauser::AudioPlay(l, req.channel());
    if (!info.ok())
        return Fail(reply, kCodeDeviceFailed, Error::Format("conn.AudioPlay(%v), %s", req.channel(), info.error()));
    const auto& a = info.value();
    FillAudioReply(a, *reply);
    if (si) si->SetLastRecvdid(req.did());

    if (global::AudioHander() && a.Code == 0) {
        const auto row = aconvert::ConvertRowFor(aconvert::Direction::kDeviceToClient, a.Codec, a.Rate, 0);
        const auto fd = OpenConvertChannel(req.did(), row, reply->ShortDebugString());
        // Marked only with a channel to convert through: a mark without one
        // would make every later audio frame fail its conversion.
        if (fd) {
            l.C2aCtype.store(row->type);
            l.C2aState.store(1);
        }
        logs::DefaultLog()->Debugf("audioConvert, C2aState: %d(%d), did: %s, fd: %d.", l.C2aState.load(),
                                   l.C2aCtype.load(), req.did(), fd.value_or(0));
    }
    return Done(reply);
}

}  // namespace pellwin::logic
