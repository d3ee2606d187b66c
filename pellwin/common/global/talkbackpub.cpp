#include "common/global/talkbackpub.h"

#include <algorithm>

#include "common/global/ravlink_av.h"
#include "lowutil/env.h"

namespace pellwin::global {

namespace {

constexpr uint8_t kRtmpAudio = 8;
constexpr uint8_t kSoundFormatAac = 10;
constexpr uint8_t kAacSequenceHeader = 0;
constexpr int32_t kFormatAac = 101;

bool debugDid(const std::string& did) {
    const auto& ids = lowutil::DebugIds();
    return std::find(ids.begin(), ids.end(), did) != ids.end();
}

}  // namespace

TalkbackPublisher::TalkbackPublisher(std::string did, FlvCtxPtr ctx, uauser::RavlinkPtr link, logs::QELogPtr log)
    : did_(std::move(did)), ctx_(std::move(ctx)), link_(std::move(link)), log_(std::move(log)) {}

void TalkbackPublisher::Handle(uint8_t typeId, uint32_t timestamp, const Bytes& payload) {
    if (typeId != kRtmpAudio) return;
    std::lock_guard<std::mutex> g(mu_);
    handleLocked(timestamp, payload);
}

void TalkbackPublisher::handleLocked(uint32_t timestamp, const Bytes& payload) {
    if (payload.size() < 2) {
        log_->Warnf("did: %s, rtmp audio of %d bytes dropped.", did_, static_cast<int64_t>(payload.size()));
        return;
    }
    if (!haveConfig_) {
        if (payload[1] != kAacSequenceHeader) return;
        const bool aac = (payload[0] >> 4) == kSoundFormatAac;
        log_->Debugf("asc did: %+v, IsAacSeqHeader: %v , IsAacSeqHeader: %v", did_, aac, aac);
        auto asc = ParseTalkbackAsc(payload.data() + 2, payload.size() - 2);
        if (!asc.ok()) {
            log_->Errorf("ascCtx.Unpack did: %s , err: %v", did_, asc.error());
            return;
        }
        config_ = asc.value();
        haveConfig_ = true;
    }
    auto frame = AdtsFrame(config_, payload.data() + 2, payload.size() - 2);
    if (!frame.ok()) {
        log_->Warnf("did: %s, rtmp audio dropped: %v.", did_, frame.error());
        return;
    }
    const bool debug = debugDid(did_);
    uauser::CallAVPacket pkt;
    pkt.Did = did_;
    pkt.Timestamp = timestamp;
    pkt.AVFormat = kFormatAac;
    pkt.Source = 1;
    pkt.AVSeq = packets_.fetch_add(1) + 1;
    pkt.Payload = std::move(frame).value();
    if (debug) log_->Debugf("WriteAVQueue, DebugAAC did: %s , payload.Len: %d.", did_, static_cast<int64_t>(pkt.Payload.size()));

    if (link_->C2dState.load() == 1) {
        if (debug) ctx_->AppendAudio(did_, pkt.Timestamp, pkt.Payload, kFormatAac);
        ctx_->AppendA2DIn(did_, pkt.Timestamp, pkt.Payload);
        auto conv = AudioHander();
        if (!conv) {
            log_->Warnf("conn.AACC2DHandle.Append(%s), %s.", did_, "no audio converter");
            return;
        }
        auto out = conv->AConvert(did_, link_->C2dCtype.load(), pkt.Payload);
        if (!out.ok()) {
            log_->Warnf("conn.AACC2DHandle.Append(%s), %s.", did_, out.error());
            return;
        }
        if (out.value().empty()) return;
        pkt.Payload = std::move(out).value();
        pkt.AVFormat = link_->TalkbackFormat.load();
        ctx_->AppendA2DOut(did_, pkt.Timestamp, pkt.Payload);
    }
    pairAndSend(std::move(pkt), debug);
}

// Two messages' audio go out as one packet: the index and the held-back
// audio are the connection's, shared by every publisher of the device.
void TalkbackPublisher::pairAndSend(uauser::CallAVPacket pkt, bool debug) {
    int idx = 0;
    const bool send = link_->WithTalkbackAudio([&](uauser::Ravlink::TalkbackAudio& a) {
        idx = a.AudioIdx++;
        a.AudioCache.insert(a.AudioCache.end(), pkt.Payload.begin(), pkt.Payload.end());
        if (idx % 2 == 0) return false;
        pkt.Payload = std::move(a.AudioCache);
        a.AudioCache.clear();
        return true;
    });
    if (!send) {
        if (debug) log_->Debugf("WriteAVQueue did: %s, audioIdx: %d, send skip.", did_, idx);
        return;
    }
    auto st = link_->WriteAVQueue(pkt);
    if (!st.ok()) {
        log_->Errorf("WriteAVQueue did: %s , err: %v", did_, st.error());
        return;
    }
    if (debug) {
        log_->Debugf("WriteAVQueue did: %s , payload.Len: %d.", did_, static_cast<int64_t>(pkt.Payload.size()));
        ctx_->AppendAudio(did_, pkt.Timestamp, pkt.Payload, pkt.AVFormat);
    }
}

}  // namespace pellwin::global
