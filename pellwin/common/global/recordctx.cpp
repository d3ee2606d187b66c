// The recording side of RecordCtx: states, frames and the timer task.
#include "common/global/recordctx.h"

#include <mutex>

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "qerpc/packets/avpacket.h"

namespace pellwin::global {
namespace {

constexpr int64_t kOneDayMs = 86400000;
constexpr int32_t kFirstAudioFormat = 21;
constexpr std::chrono::milliseconds kDefaultRecordTime{60000};

}  // namespace

RecordCtx::RecordCtx(std::shared_ptr<qorvcloud::QorvFile> file) : File(std::move(file)) {}

RecordCtx::~RecordCtx() { tasks_.JoinAll(); }

void RecordCtx::SetAVInfo(const uauser::VideoInfo& vi, const uauser::AudioInfo& ai) {
    std::unique_lock<std::shared_mutex> g(l);
    vi_ = vi;
    ai_ = ai;
}

uauser::VideoInfo RecordCtx::Vi() const {
    std::shared_lock<std::shared_mutex> g(l);
    return vi_;
}

uauser::AudioInfo RecordCtx::Ai() const {
    std::shared_lock<std::shared_mutex> g(l);
    return ai_;
}

void RecordCtx::StartRecord() {
    std::unique_lock<std::shared_mutex> g(l);
    // A record is not reused: once its timer ran, it stays completed.
    if (status != 0 || timerStarted_) return;
    status = 1;
    done = false;
    if (RecordTime.count() == 0) RecordTime = kDefaultRecordTime;
    if (!IsReal) {
        status = 2;
        startTimerLocked();
    }
}

void RecordCtx::startTimerLocked() {
    timerStarted_ = true;
    {
        std::lock_guard<std::mutex> g(taskMu_);
        pending_ = true;
    }
    if (!tasks_.SpawnLoop([self = shared_from_this()] { self->start(); })) taskRefused();
}

Status RecordCtx::AppendAV(const uauser::CallAVPacket& pkt) {
    {
        std::shared_lock<std::shared_mutex> g(l);
        if (status == 0) return Ok();  // no copy for a recording that does not run
    }
    auto p = std::make_shared<packets::AVPacket>();
    p->AVIFrame = uint8_t(pkt.AVIFrame);
    p->AVFormat = uint8_t(pkt.AVFormat);
    p->AVChannel = uint64_t(pkt.AVChannel);
    p->AVSeq = uint64_t(pkt.AVSeq);
    p->Timestamp = uint64_t(pkt.Timestamp);
    p->Payload = pkt.Payload;
    return AppendAV(std::shared_ptr<const packets::AVPacket>(std::move(p)));
}

Status RecordCtx::AppendAV(std::shared_ptr<const packets::AVPacket> pkt) {
    if (!pkt) return Ok();
    // Held for the whole append, so nothing is appended once the state went
    // back to 0 and the upload packs a container that no longer changes.
    std::unique_lock<std::shared_mutex> g(l);
    if (status == 0) return Ok();
    if (status == 1) {
        status = 2;
        startTimerLocked();
    }
    if (!File) return Ok();
    int64_t stamp = int64_t(pkt->Timestamp);
    const int64_t now = common::GetTimeMs();
    if (stamp < now - kOneDayMs) stamp = now;
    const bool audio = pkt->AVFormat >= kFirstAudioFormat;
    // Audio before the first video frame has no start to be timed from.
    if (audio && startms == 0) return Ok();
    auto st = File->AppendAVPacket(pkt);
    if (!st) {
        // The event reports one object, so there is no following file: the
        // recording ends here and what the container holds is uploaded.
        if (File->AtLimit()) endAtLimitLocked(st.error().text());
        return st;
    }
    if (audio) {
        ++audioCount;
        return Ok();
    }
    if (startms == 0) startms = stamp;
    ++videoCount;
    totalms = stamp - startms;
    if (pkt->AVIFrame == 1)
        logs::DefaultLog()->Debugf("AppendAV, av: %d, did: %s, Timems: %d-%d=%d(ms).", int(pkt->AVFormat), Did, stamp,
                                   startms, totalms);
    return Ok();
}

void RecordCtx::endAtLimitLocked(const std::string& reason) {
    logs::DefaultLog()->Warnf("AppendAV, did: %s, recording started at %d ms ended at the container limit, %d s of %d s kept: %s",
                              Did, startms, totalms / 1000, int64_t(RecordTime.count() / 1000), reason);
    status = 0;
    done = true;
    doneCv.notify_all();
}

void RecordCtx::Complete() {
    std::unique_lock<std::shared_mutex> g(l);
    if (status != 1 && status != 2) return;
    status = 0;
    done = true;
    doneCv.notify_all();
}

int RecordCtx::GetStatus() const {
    std::shared_lock<std::shared_mutex> g(l);
    return status;
}

Status RecordCtx::AppendJPG(const Bytes& jpg) {
    std::unique_lock<std::shared_mutex> g(l);
    if (!File) return Ok();
    return File->AppendJPG(jpg);
}

Status RecordCtx::SetAesKey(const Bytes& key) {
    std::unique_lock<std::shared_mutex> g(l);
    if (!File) return Error("SetAesKey, no container");
    auto st = File->SetAesKey(key);
    if (!st) return st;
    hasKey = true;
    return Ok();
}

void RecordCtx::Debug(bool on) {
    std::unique_lock<std::shared_mutex> g(l);
    debug = on;
}

void RecordCtx::start() {
    bool expired = false;
    {
        std::unique_lock<std::shared_mutex> g(l);
        expired = !doneCv.wait_for(g, RecordTime, [this] { return done; });
    }
    if (expired) Complete();
    PutToOss();
}

void RecordCtx::PutToOss() {
    {
        std::unique_lock<std::shared_mutex> g(l);
        timeMs = common::GetTimeMs();
        t = std::time_t(timeMs / 1000);
    }
    const bool started = tasks_.SpawnLoop([self = shared_from_this()] {
        self->doPutEvent(self->doPutToOss());
        std::lock_guard<std::mutex> g(self->taskMu_);
        self->pending_ = false;
        self->taskCv_.notify_all();
    }).ok();
    if (!started) taskRefused();
}

// The process is stopping: no task runs, nothing is pending any more.
void RecordCtx::taskRefused() {
    std::lock_guard<std::mutex> g(taskMu_);
    pending_ = false;
    taskCv_.notify_all();
}

bool RecordCtx::WaitUploaded(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(taskMu_);
    return taskCv_.wait_for(g, timeout, [this] { return !pending_; });
}

}  // namespace pellwin::global
