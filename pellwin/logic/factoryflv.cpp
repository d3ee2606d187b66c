#include "logic/factoryflv.h"

#include "baselib/common/format.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/global.h"
#include "logic/flvclose.h"
#include "logic/flvdevice.h"
#include "logic/flvlinks.h"
#include "logs/qelog.h"
#include "pbjson/encode.h"
#include "qorvrtsp/qorvlivesrv/session.h"
#include "util/util.h"

namespace pellwin::logic {

namespace {

std::string audioText(const uauser::AudioInfo& a) {
    return Sprintf("{Code:%d Codec:%d Rate:%d Bit:%d Track:%d Render:%d Fps:%d}", a.Code, a.Codec, a.Rate, a.Bit,
                   a.Track, a.Render, a.Fps);
}

std::string videoText(const uauser::VideoInfo& v) {
    return Sprintf("{Code:%d Qos:%d Fps:%d Format:%d Render:%d}", v.Code, v.Qos, v.Fps, v.Format, v.Render);
}

}  // namespace

Result<ConnGetFlv::Resp> FactoryGetFlv(const global::SessionInfoPtr& session, const std::string& did, int32_t qos) {
    auto log = logs::DefaultLog();
    if (!session) return Error("no factory session");
    const std::string uid = session->Username;
    auto group = global::LiveSessions();
    if (!group) {
        log->Errorf("did: %v , err: %v", did, "no live server");
        return Error("SessionReady err: no live server");
    }
    auto made = group->SessionReady(
        did, util::GetUUID(), {qorvlivesrv::WithKind(qorvlivesrv::kKindMjpeg), qorvlivesrv::WithKind(qorvlivesrv::kKindLive)});
    if (!made.ok()) {
        log->Errorf("did: %v , err: %v", did, made.error());
        return Error::Format("SessionReady err: %v", made.error());
    }
    auto live = made.value();
    live->CanAutoClose(false);
    live->WithOption({qorvlivesrv::OnClose(FlvCloseHandler(log, uid))});

    log->Infof("did: %s, create NewFlvCtx starting...", did);
    // A stream already there gets a fresh context: the old one is dropped.
    auto flv = std::make_shared<global::FlvCtx>(uid);
    flv->Idx = 0;
    flv->Qos = qos;
    flv->NeedRecord = false;
    flv->SetFlvCtx(*live);

    auto played = factoryDevicePlay(log, uid, did, qos);
    if (!played.ok()) {
        // The production line lists a camera whose stream failed no more,
        // but keeps it connected: the close here ends the stream only.
        live->WithOption({qorvlivesrv::OnClose([](qorvlivesrv::Session& s) { FlvCloseStream(s); })});
        group->CloseSession(did);
        return Error::Format("did: %s, code: %d, devicePlay err: %v", did, played.code, *played.err);
    }
    log->With("vi", videoText(played.vi))->With("ai", audioText(played.ai))->Debugf("did: %s, VideoPlay ok.", did);

    ConnGetFlv::Resp reply;
    reply.set_code(played.vi.Code);
    reply.set_qos(played.vi.Qos);
    reply.set_format(played.vi.Format);
    reply.set_flv_link(GetFlvLinkLocal(live->Path()));
    reply.set_mjpeg_link(GetMjpegLinkLocal(did));
    reply.set_rtmp_link(GetRtmpLinkLocal(IssueRtmpStreamName(*flv, did)));
    return reply;
}

Result<std::string> FactoryGetFlvJson(const global::SessionInfoPtr& session, const std::string& did, int32_t qos) {
    auto reply = FactoryGetFlv(session, did, qos);
    if (!reply.ok()) return reply.error();
    return pbjson::ToJson(reply.value());
}

}  // namespace pellwin::logic
