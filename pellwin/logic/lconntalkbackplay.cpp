#include "logic/lconntalkbackplay.h"

#include "baselib/common/format.h"
#include "common/global/ravlink_av.h"
#include "logic/openconvert.h"
#include "logs/qelog.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTalkbackPlay) {
    auto reply = std::make_shared<ConnTalkbackPlay::Resp>();
    auto link = LookupRavlink(ctx, req.did());
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    auto& l = *link.value();
    auto info = uauser::TalkbackPlay(l, req.channel());
    if (!info.ok())
        return Fail(reply, kCodeDeviceFailed, Error::Format("conn.TalkbackPlay(%v), %s", req.channel(), info.error()));
    // The rate of the audio the client will send, written into the request
    // itself: the front end's request log shows the rate talk-back runs at.
    // Every front end owns its request object, made as a mutable message.
    if (req.rate() == 0) const_cast<ConnTalkbackPlay::Req&>(req).set_rate(aconvert::kDefaultClientRate);
    const int64_t clientRate = req.rate();
    const auto& a = info.value();
    FillAudioReply(a, *reply);

    if (global::AudioHander() && a.Code == 0) {
        l.TalkbackFormat.store(a.Codec);
        const auto row = aconvert::ConvertRowFor(aconvert::Direction::kClientToDevice, a.Codec, a.Rate, clientRate);
        const auto fd = OpenConvertChannel(req.did(), row, reply->ShortDebugString());
        if (fd) {
            if (row->type == aconvert::kClientToDev121 && row->outRate == 8000)
                logs::DefaultLog()->Debugf("global.AudioHander.CreateFD(%s, 50, 48000, 8000, 1), OK.", req.did());
            // Marked only with a channel to convert through.
            l.C2dCtype.store(row->type);
            l.C2dState.store(1);
        }
        logs::DefaultLog()->Debugf("audioConvert, C2dState: %d(%d), did: %s, fd: %d.", l.C2dState.load(),
                                   l.C2dCtype.load(), req.did(), fd.value_or(0));
    }
    return Done(reply);
}

}  // namespace pellwin::logic
