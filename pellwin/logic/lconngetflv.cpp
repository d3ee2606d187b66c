#include "logic/lconngetflv.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "logic/flvclose.h"
#include "logic/flvdevice.h"
#include "logic/flvlinks.h"
#include "pbjson/text.h"
#include "util/util.h"

namespace pellwin::logic {

namespace {

constexpr size_t kRecordKeyLen = 32;
constexpr int32_t kCoverNoPicture = 99;

// Names the dump folders of the devices the settings list.
std::atomic<int32_t> flvIdx{0};

bool listedForDumps(const std::string& did) {
    const global::PrivateConfig& c = global::PrivateConf;
    auto listed = [&](const std::vector<std::string>& v) { return std::find(v.begin(), v.end(), did) != v.end(); };
    return listed(c.RecordAacDids) || listed(c.RecordVideoDids);
}

void fillReply(ConnGetFlv::Resp& r, const DevicePlayResult& p, const std::string& path, const std::string& did,
               global::FlvCtx& ctx) {
    r.set_code(p.vi.Code);
    r.set_qos(p.vi.Qos);
    r.set_format(p.vi.Format);
    r.set_mjpeg_link(GetMjpegLink(did));
    r.set_flv_link(GetFlvLink(path));
    r.set_rtmp_link(IssueRtmpLink(ctx, did));
}

void startRecording(global::FlvCtx& ctx, const ConnGetFlv::Req& req) {
    auto rc = ctx.GetRecordCtx();
    rc->Did = req.did();
    rc->DidLslat = req.lslat();
    rc->IsReal = true;
    rc->RecordTime = std::chrono::seconds(req.record_sec());
    // The length was checked on entry: a key here is taken or there is none.
    if (!req.record_key().empty()) (void)rc->SetAesKey(Bytes(req.record_key().begin(), req.record_key().end()));
    rc->StartRecord();
}

void giveRecordingTheStream(global::FlvCtx& ctx, const DevicePlayResult& p) {
    auto rc = ctx.GetRecordCtx();
    rc->SetAVInfo(p.vi, p.ai);
    if (p.cover && p.cover->Format != kCoverNoPicture) {
        (void)rc->AppendJPG(p.cover->Body);
        rc->AppendScreenshot = true;
    }
}

}  // namespace

PELLWIN_LOGIC_FUNCTION(ConnGetFlv) {
    auto log = qorvtx::Context::Background()->FromPublic()->Log();
    auto reply = std::make_shared<ConnGetFlv::Resp>();
    ConnGetFlv::Req r = req;
    const std::string& did = r.did();
    log->Debugf("req: %+v", pbjson::String(r));
    if (!global::PrivateConf.Oss.Enable) {
        r.set_record_sec(0);
        log->Infof("ConnGetFlv, global.PConf.Oss.Enable: false, reset req.RecordSec: 0.");
    }
    // A clip would otherwise go up unencrypted under a key the client
    // believes it set.
    if (r.record_sec() > 0 && !r.record_key().empty() && r.record_key().size() != kRecordKeyLen)
        return Fail(reply, kCodeEmptyField, Error::Format("record_key: 长度不是32位(%d)", r.record_key().size()));

    auto session = global::GetToken(ctx);
    const std::string uid = session ? session->Username : "";
    auto group = global::LiveSessions();
    if (!group) return Fail(reply, kCodeParam, Error("SessionReady err: no live server"));

    if (auto [live, found] = group->GetSession(did); found && live) {
        if (auto flv = global::FlvCtxOf(*live)) {
            // Another user's stream is served only under that user's own
            // connection to the camera, never under the owner's.
            std::string player = flv->Uid;
            if (player != uid) {
                auto [own, hasOwn] = global::GetRavlink(uid, did);
                if (!hasOwn || !own) return Fail(reply, kCodeNoConnection, Error::Format("did: %s, 连接未建立", did));
                player = uid;
            }
            auto played = devicePlay(log, player, did, r.channel(), r.qos(), r.format(), false);
            if (played.ok()) {
                fillReply(*reply, played, live->Path(), did, *flv);
                log->Infof("did: %v , has live link: %+v", did, pbjson::String(*reply));
                return Done(reply);
            }
            log->Errorf("did: %s , code: %d,  devicePlay err: %v", did, played.code, *played.err);
            if (played.code != kCodeNoConnection) return Fail(reply, played.code, *played.err);
            group->CloseSession(did);
        }
    }

    auto made = group->SessionReady(did, util::GetUUID(),
                                    {qorvlivesrv::WithKind(qorvlivesrv::kKindMjpeg),
                                     qorvlivesrv::WithKind(qorvlivesrv::kKindLive), qorvlivesrv::WaitAudioReady()});
    if (!made.ok()) {
        log->Errorf("did: %v , err: %v", did, made.error());
        return Fail(reply, kCodeParam, Error::Format("SessionReady err: %v", made.error()));
    }
    auto live = made.value();
    live->CanAutoClose(false);
    live->WithOption({qorvlivesrv::OnClose(FlvCloseHandler(log, uid))});

    log->Infof("did: %s, create NewFlvCtx starting...", did);
    auto flv = std::make_shared<global::FlvCtx>(uid);
    flv->Idx = listedForDumps(did) ? flvIdx.fetch_add(1) + 1 : 0;
    flv->Qos = r.qos();
    flv->NeedRecord = r.record_sec() > 0;
    flv->SetFlvCtx(*live);
    if (flv->NeedRecord) startRecording(*flv, r);

    log->Infof("did: %s, record: %v, devicePlay starting...", did, flv->NeedRecord);
    auto played = devicePlay(log, uid, did, r.channel(), r.qos(), r.format(), flv->NeedRecord);
    if (!played.ok()) {
        group->CloseSession(did);
        log->Errorf("did: %s , devicePlay err: %v", did, *played.err);
        return Fail(reply, played.code, *played.err);
    }
    if (flv->NeedRecord) giveRecordingTheStream(*flv, played);
    fillReply(*reply, played, live->Path(), did, *flv);
    log->Infof("did: %v, live session ready, live link: %v", did, pbjson::String(*reply));
    return Done(reply);
}

}  // namespace pellwin::logic
