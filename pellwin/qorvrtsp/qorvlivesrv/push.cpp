// The media path of a session: camera packets into the publish session or
// the MJPEG subscribers, the AAC configuration, the start rule, and the
// in-memory recording with its replay.
#include <chrono>

#include "logs/qelog.h"
#include "qorvrtsp/qorvlivesrv/session.h"

namespace pellwin::qorvlivesrv {

namespace {

using liveengine::hub::SharedBytes;
namespace pub = liveengine::publish;

SharedBytes viewOf(const AVPacketPtr& av) {
    SharedBytes b;
    b.owner = av;
    b.data = av->Payload.data();
    b.size = av->Payload.size();
    return b;
}

std::string firstBytes(const uint8_t* d) { return Sprintf("[%d %d %d]", d[0], d[1], d[2]); }

}  // namespace

Status Session::ParseAAC(const uint8_t* data, size_t n) {
    std::lock_guard<std::mutex> l(mu_);
    return parseAAC(data, n);
}

void Session::ParseAACOnce(const Bytes& b) {
    std::lock_guard<std::mutex> l(mu_);
    if (!setASC.load()) (void)parseAAC(b.data(), b.size());
}

Status Session::parseAAC(const uint8_t* data, size_t n) {
    if (n < 8) return Error("adt foramt error len < 8");
    if (data[0] == 0 || data[1] == 0 || data[2] == 0)
        return Error::Format("adt foramt error body: %+v", firstBytes(data));
    auto h = ReadAdtsHeader(data, n);
    if (!h.ok()) {
        logs::DefaultLog()->Errorf("qorvlivesrv parseAAC id: %s , err: %v", id, h.error());
        return h.error();
    }
    if (h.value().FrameLength == 0) return Error::Format("adt foramt error adt: %+v", h.value().String());
    logs::DefaultLog()->Debugf("qorvlivesrv id: %s, %+v", id, h.value().String());
    if (kind == kKindLive && S) S->FeedAudioSpecificConfig(h.value().AudioSpecificConfig());
    setASC.store(true);
    if (waitAudioOk) isStart = false;
    return Ok();
}

bool Session::mapFormat(const packets::AVPacket& av, const AVPacketPtr& owner, LivePacket& out, Status& err) {
    out.Timestamp = static_cast<int64_t>(av.Timestamp);
    out.Pts = 0;
    switch (av.AVFormat) {
    case kFormatH264:
        out.PayloadType = pub::kPayloadH264;
        break;
    case kFormatH265:
        out.PayloadType = pub::kPayloadH265;
        break;
    case kFormatOtherVideo:
        out.PayloadType = pub::kPayloadTaken;
        break;
    case kFormatJpeg:
        out.PayloadType = kPayloadJpeg;
        break;
    case kFormatAac:
        if (!setASC.load()) {
            auto st = parseAAC(av.Payload.data(), av.Payload.size());
            if (!st.ok()) {
                err = st;
                return false;
            }
        }
        // Past the configuration a packet that cannot lose its header is
        // refused; the session goes on.
        if (av.Payload.size() < kAdtsHeaderLen) {
            err = Error::Format("adt foramt error len < %d", kAdtsHeaderLen);
            return false;
        }
        out.PayloadType = pub::kPayloadAac;
        out.Payload = viewOf(owner).Sub(kAdtsHeaderLen);
        return true;
    default:
        if (!isBadAVFormat) {
            isBadAVFormat = true;
            logs::DefaultLog()->Errorf("unsupported id: %s , PayloadType: %v, Timestamp: %d, payload len: %d", id,
                                       av.AVFormat, av.Timestamp, av.Payload.size());
        }
        return false;
    }
    out.Payload = viewOf(owner);
    return true;
}

std::pair<bool, Status> Session::Push(const AVPacketPtr& owner) {
    if (!owner) return {false, Ok()};
    const packets::AVPacket& av = *owner;
    if (IsClose() || isReplay.load()) return {false, Ok()};
    std::lock_guard<std::mutex> l(mu_);
    if (IsClose() || isReplay.load()) return {false, Ok()};
    const bool key = av.AVIFrame == 1;
    if (!isStart) {
        if (!key) {
            logs::DefaultLog()->Warnf("did: %s, paht: %s, first frame must iFrame, skip push.", id, path);
            if (av.AVFormat == kFormatAac && !setASC.load()) (void)parseAAC(av.Payload.data(), av.Payload.size());
            return {false, Ok()};
        }
        isStart = true;
        logs::DefaultLog()->Debugf("id: %s , paht: %s , session push start", id, path);
    }
    LivePacket p;
    Status err;
    if (!mapFormat(av, owner, p, err)) return {true, err};
    if (key && (av.AVFormat == kFormatH264 || av.AVFormat == kFormatH265))
        logs::DefaultLog()->Debugf("id: %v, av.Seq: %d, IFrame videoPt: %v, Timestamp: %d, payload len: %d", id,
                                   av.AVSeq, av.AVFormat == kFormatH264 ? "h264" : "h265", av.Timestamp,
                                   av.Payload.size());
    if (waitAudioOk && (!setASC.load() || !isStart)) return {false, Ok()};
    record(p);
    handOn(p);
    return {true, Ok()};
}

Status Session::PushNoIFrame(const AVPacketPtr& owner) {
    if (!owner) return Ok();
    std::lock_guard<std::mutex> l(mu_);
    // A closed session has no publisher left to take it.
    if (IsClose()) return Ok();
    LivePacket p;
    Status err;
    if (!mapFormat(*owner, owner, p, err)) return err;
    record(p);
    handOn(p);
    return Ok();
}

void Session::handOn(const LivePacket& p) {
    if (p.PayloadType == kPayloadJpeg) {
        Mjpeg()->FeedAvPacket(p.PayloadType, p.Timestamp, p.Pts, p.Payload);
        return;
    }
    if (kind != kKindLive || !S) return;
    S->FeedAvPacket(p.PayloadType, p.Timestamp, p.Pts, p.Payload);
}

void Session::record(const LivePacket& p) {
    if (recordStatus.load() == 0) return;
    std::unique_lock<std::shared_mutex> l(recordLock);
    const int64_t st = recordStatus.load();
    if (st == 0) return;
    if (recordStartTime == 0) recordStartTime = p.Timestamp;
    const int64_t rel = p.Timestamp - recordStartTime;
    const int64_t size = static_cast<int64_t>(p.Payload.size);
    if (recordBytes_ + size > recordMaxBytes_ || rel > recordMaxSec_ * 1000) {
        recordStatus.store(0);
        recordStartTime = 0;
        logs::DefaultLog()->Warnf("qorvlivesrv record limit reached, id: %s, bytes: %d, ms: %d, recording stopped", id,
                                  recordBytes_, rel);
        return;
    }
    LivePacket r = p;
    r.Timestamp = rel;
    recordData.push_back(std::move(r));
    recordBytes_ += size;
    recordEndTime = p.Timestamp;
    if (st == 2) {
        // The closing packet kept the time line; a later recording starts
        // its own.
        recordStatus.store(0);
        recordStartTime = 0;
        logs::DefaultLog()->Debugf("qorvlivesrv record end, endTime: %v", recordEndTime);
    }
}

Session& Session::StartRecord() {
    std::unique_lock<std::shared_mutex> l(recordLock);
    if (!isReplay.load()) recordStatus.store(1);
    return *this;
}

Session& Session::StopRecord() {
    std::unique_lock<std::shared_mutex> l(recordLock);
    if (recordStatus.load() != 0) recordStatus.store(2);
    return *this;
}

std::vector<LivePacket> Session::GetRecord() const {
    std::shared_lock<std::shared_mutex> l(recordLock);
    return recordData;
}

void Session::ClearRecording() {
    std::unique_lock<std::shared_mutex> l(recordLock);
    recordData.clear();
    recordBytes_ = 0;
}

void Session::Replay() {
    isReplay.store(true);
    std::vector<LivePacket> packets;
    int64_t base;
    {
        std::shared_lock<std::shared_mutex> l(recordLock);
        packets = recordData;
        base = recordEndTime;
    }
    logs::DefaultLog()->Debugf("qorvlivesrv Replay start id: %s, path: %s,startTime: %v", id, path, base);
    if (packets.empty()) {
        // Nothing to loop over: live packets flow again.
        isReplay.store(false);
        return;
    }
    for (;;) {
        int64_t prev = 0, last = base;
        for (const auto& p : packets) {
            if (p.Timestamp > 0 && p.Timestamp > prev) {
                std::unique_lock<std::mutex> w(replayMu_);
                replayCv_.wait_for(w, std::chrono::milliseconds(p.Timestamp - prev), [&] { return replayStopped(); });
            }
            if (replayStopped()) {
                logs::DefaultLog()->Debugf("qorvlivesrv Replay stop, %v ,%v ,%v", IsClose(), IsRecording(),
                                           IsReplaying());
                return;
            }
            LivePacket out = p;
            out.Timestamp = base + p.Timestamp;
            {
                std::lock_guard<std::mutex> l(mu_);
                if (replayStopped()) continue;
                handOn(out);
            }
            last = out.Timestamp;
            if (p.Timestamp > prev) prev = p.Timestamp;
        }
        logs::DefaultLog()->Debugf("qorvlivesrv Replay path: %s, recordLen: %v, recordEndTime: %v", path,
                                   packets.size(), base);
        base = last;
    }
}

void Session::ReplayStop() {
    {
        std::lock_guard<std::mutex> l(replayMu_);
        isReplay.store(false);
    }
    replayCv_.notify_all();
}

}  // namespace pellwin::qorvlivesrv
