#include "common/global/ravlink_av_live.h"

#include <algorithm>
#include <any>

#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/ravlink_av.h"
#include "common/global/startup.h"
#include "logs/qelog.h"

namespace pellwin::global {
namespace {

constexpr int32_t kLastVideoFormat = 20;
constexpr int32_t kAac = 101;
constexpr size_t kConvertChunk = 512;

qorvlivesrv::AVPacketPtr livePacket(const uauser::CallAVPacket& pkt, int32_t format, Bytes payload) {
    auto av = std::make_shared<packets::AVPacket>();
    av->AVSeq = static_cast<uint64_t>(pkt.AVSeq);
    av->AVFormat = static_cast<uint8_t>(format);
    av->AVIFrame = static_cast<uint8_t>(pkt.AVIFrame);
    av->Timestamp = static_cast<uint64_t>(pkt.Timestamp);
    av->Payload = std::move(payload);
    return av;
}

bool skipAudio(const std::string& did) {
    const auto dids = SkipAudioDids();
    return std::find(dids.begin(), dids.end(), did) != dids.end();
}

// Converts the frame's audio to AAC chunk by chunk into the live session.
Status convertAudio(const std::string& did, uauser::Ravlink& link, const uauser::CallAVPacket& pkt,
                    qorvlivesrv::Session& live, FlvCtx& flv) {
    auto log = logs::DefaultLog();
    auto conv = AudioHander();
    const Bytes& in = pkt.Payload;
    const int64_t ctype = link.C2aCtype.load();
    size_t idx = 0;
    for (size_t off = 0; off < in.size(); off += kConvertChunk, ++idx) {
        const size_t n = std::min(kConvertChunk, in.size() - off);
        const Bytes chunk(in.begin() + static_cast<std::ptrdiff_t>(off),
                          in.begin() + static_cast<std::ptrdiff_t>(off + n));
        auto aac = conv ? conv->AConvert(did, ctype, chunk) : Result<Bytes>(Bytes{}, Error("no audio converter"));
        if (!aac.ok()) {
            log->Warnf("AudioVideoCB, did: %s, AudioHander.AConvert(payload.Len: %d), aac: %d, %s.", did, in.size(),
                       ctype, aac.error());
            return aac.error();
        }
        flv.AppendCAudio(did, pkt.Timestamp, aac.value(), kAac);
        if (!aac.value().empty()) {
            if (AacUsable(aac.value()) && !skipAudio(did)) {
                (void)live.Push(livePacket(pkt, kAac, aac.value()));
            } else if (!AacUsable(aac.value())) {
                log->Warnf("AudioVideoCB, idx: %d(%d), av.Seq: %d, did: %s, aac format error.", idx,
                           in.size() / kConvertChunk, pkt.AVSeq, did);
            }
        }
        if (n < kConvertChunk) break;
    }
    return Ok();
}

}  // namespace

bool AacUsable(const Bytes& b) { return b.size() >= 8 && b[0] != 0 && b[1] != 0 && b[2] != 0; }

LiveOutcome LivePath(const std::string& uid, const std::string& did, uauser::Ravlink& link,
                     const uauser::CallAVPacket& pkt) {
    auto group = LiveSessions();
    if (!group) return {};
    auto [live, found] = group->GetSession(did);
    if (!found || !live) return {};
    LiveOutcome out{true, Ok()};
    auto [value, has] = live->GetValue("ctx");
    const auto* pctx = has ? std::any_cast<FlvCtxPtr>(&value) : nullptr;
    if (!pctx || !*pctx || (*pctx)->Uid != uid) return out;

    FlvCtx& flv = **pctx;
    auto log = logs::DefaultLog();
    const bool video = pkt.AVFormat <= kLastVideoFormat;
    if (video && !flv.GetIfrmeStart()) {
        if (pkt.AVIFrame != 1) {
            log->Warnf("AudioVideoCB, did: %s(%s), not find IFrame, skip.", did, uid);
            return out;
        }
        flv.SetIfrmeStart(true);
        auto rec = flv.GetRecordCtx();
        if (rec && !rec->AppendScreenshot.load() && pkt.AVFormat == qorvlivesrv::kPayloadJpeg) {
            if (rec->AppendJPG(pkt.Payload).ok()) rec->AppendScreenshot.store(true);
        }
    }
    if (video) {
        flv.AppendVideo(did, pkt.AVSeq, pkt.Timestamp, pkt.Payload, pkt.AVIFrame == 1, pkt.AVFormat);
    } else if (pkt.AVFormat == kAac || PrivateConf.Factory.Enable || PrivateConf.AudioServ.Enable) {
        flv.AppendAudio(did, pkt.Timestamp, pkt.Payload, pkt.AVFormat);
    } else {
        return out;
    }
    if (!video && link.C2aState.load() == 1) {
        out.final = true;
        out.status = convertAudio(did, link, pkt, *live, flv);
        if (out.status.ok()) (void)flv.AppendRecord(pkt);
        return out;
    }
    // One copy of the payload, shared by the live push and the recording.
    auto av = livePacket(pkt, pkt.AVFormat, pkt.Payload);
    if (video) {
        (void)live->Push(av);
    } else if (!AacUsable(pkt.Payload)) {
        log->Warnf("AudioVideoCB, av.Seq: %d, did: %s, aac format error.", pkt.AVSeq, did);
    } else if (!skipAudio(did)) {
        (void)live->Push(av);
    }
    (void)flv.AppendRecord(av);
    return out;
}

}  // namespace pellwin::global
