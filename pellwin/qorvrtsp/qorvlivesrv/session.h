// Session: one live stream of a camera. Kind 1 publishes into the engine
// under `path` (RTMP, HTTP-FLV and HTTPS-FLV viewers); kind 2 serves MJPEG
// only. Camera packets come in through Push; the session keeps an in-memory
// recording that it can replay in a loop.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "baselib/common/result.h"
#include "liveengine/engine/engine.h"
#include "qerpc/packets/avpacket.h"
#include "qorvrtsp/qorvlivesrv/adts.h"
#include "qorvrtsp/qorvlivesrv/executor.h"
#include "qorvrtsp/qorvlivesrv/mjpeg.h"

namespace pellwin::qorvlivesrv {

using SessionKind = int64_t;
constexpr SessionKind kKindLive = 1;
constexpr SessionKind kKindMjpeg = 2;

// Camera formats and the engine's payload types.
constexpr uint8_t kFormatH264 = 1;
constexpr uint8_t kFormatH265 = 2;
constexpr uint8_t kFormatOtherVideo = 3;
constexpr uint8_t kFormatJpeg = 4;
constexpr uint8_t kFormatAac = 101;
constexpr int kPayloadJpeg = 4;

constexpr int64_t kDefaultRecordMaxBytes = 64LL << 20;
constexpr int64_t kDefaultRecordMaxSec = 300;

using AVPacketPtr = std::shared_ptr<const packets::AVPacket>;
using EnginePtr = std::shared_ptr<liveengine::Engine>;

// A packet as handed to the engine: the payload is a view into the
// camera's packet, which it keeps alive.
struct LivePacket {
    int PayloadType = 0;
    int64_t Timestamp = 0;  // ms; relative to the recording's start once recorded
    int64_t Pts = 0;
    Picture Payload;
};

class Session;
using SessionPtr = std::shared_ptr<Session>;

// One function of a session, applied at creation or later by WithOption.
struct SessionOption {
    std::function<void(Session&)> apply;
    void Apply(Session& s) const {
        if (apply) apply(s);
    }
};
using SessionOptions = std::vector<SessionOption>;

SessionOption WithId(std::string id);
// Kind 2 adds MJPEG and takes kind 2 only while no kind is set; any other
// kind is set as given.
SessionOption WithKind(SessionKind kind);
SessionOption OnClose(std::function<void(Session&)> fn);
SessionOption WaitAudioReady();
// What a server hands its sessions: the executor of the MJPEG walks and
// the caps of the recording.
SessionOption WithExecutor(std::shared_ptr<Executor> exec);
SessionOption WithRecordLimits(int64_t maxBytes, int64_t maxSec);

class Session : public std::enable_shared_from_this<Session> {
public:
    // Use NewSession.
    Session(EnginePtr srv, std::string path);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Session& WithOption(const SessionOptions& opts);

    const std::string& Id() const { return id; }
    SessionKind Kind() const { return kind; }
    bool HasMjpeg() const { return hasMjpeg; }
    const std::string& Path() const { return path; }

    Session& SetValue(const std::string& key, std::any value);
    std::pair<std::any, bool> GetValue(const std::string& key) const;
    Session& CanAutoClose(bool on);
    bool IsAutoClose() const { return canAutoClose.load(); }
    Session& KeepAlive(int64_t seconds);
    int64_t LifeTime() const { return lifeTime.load(); }
    // Unix seconds of the given time, or of now.
    Session& Renewal(std::optional<int64_t> unixSeconds = std::nullopt);
    int64_t UpdateTime() const { return updateTime.load(); }

    // onClose, closed, the publish session removed, MJPEG subscribers
    // closed; once.
    void Close();
    bool IsClose() const { return status.load() == -1; }

    std::optional<liveengine::hub::GroupStat> EngineStat() const;
    bool HasSub() const;
    int64_t SubCount() const;
    // Made once, whichever thread asks first.
    MjpegMgrPtr Mjpeg();
    // The in-process publish session (kind 1).
    const std::shared_ptr<liveengine::publish::InSession>& Publisher() const { return S; }

    // The media path. Push and PushNoIFrame take the camera's packet as
    // it is, shared: nothing here writes to it or copies its payload.
    std::pair<bool, Status> Push(const AVPacketPtr& av);
    Status PushNoIFrame(const AVPacketPtr& av);
    Status ParseAAC(const uint8_t* data, size_t n);
    Status ParseAAC(const Bytes& b) { return ParseAAC(b.data(), b.size()); }
    void ParseAACOnce(const Bytes& b);
    bool IsSetASC() const { return setASC.load(); }

    Session& StartRecord();
    Session& StopRecord();
    bool IsRecording() const { return recordStatus.load() == 1; }
    std::vector<LivePacket> GetRecord() const;
    void ClearRecording();
    // Loops over the recording on the caller's thread until ReplayStop or
    // Close; an empty recording returns at once.
    void Replay();
    void ReplayStop();
    bool IsReplaying() const { return isReplay.load(); }

private:
    friend Result<SessionPtr> NewSession(EnginePtr srv, const std::string& path, const SessionOptions& opts);
    friend SessionOption WithId(std::string id);
    friend SessionOption WithKind(SessionKind kind);
    friend SessionOption OnClose(std::function<void(Session&)> fn);
    friend SessionOption WaitAudioReady();
    friend SessionOption WithExecutor(std::shared_ptr<Executor> exec);
    friend SessionOption WithRecordLimits(int64_t maxBytes, int64_t maxSec);

    // Under mu_.
    Status parseAAC(const uint8_t* data, size_t n);
    // Maps the format and takes the payload; false: the packet is dropped
    // (with `err` when it is refused).
    bool mapFormat(const packets::AVPacket& av, const AVPacketPtr& owner, LivePacket& out, Status& err);
    void record(const LivePacket& p);
    void handOn(const LivePacket& p);
    bool replayStopped() const { return IsClose() || !isReplay.load(); }

    std::shared_ptr<liveengine::publish::InSession> S;
    const EnginePtr srv;
    std::string id;
    SessionKind kind = 0;
    bool hasMjpeg = false;
    const std::string path;
    std::atomic<bool> setASC{false};
    std::atomic<int64_t> status{0};
    std::atomic<int64_t> updateTime{0};
    std::atomic<int64_t> lifeTime{0};
    bool isStart = false;
    bool isBadAVFormat = false;
    mutable std::mutex customMu_;  // custom and onClose
    std::map<std::string, std::any> custom;
    std::atomic<bool> canAutoClose{true};
    bool waitAudioOk = false;

    std::atomic<bool> isReplay{false};
    std::atomic<int64_t> recordStatus{0};
    std::vector<LivePacket> recordData;
    int64_t recordStartTime = 0;
    int64_t recordEndTime = 0;
    int64_t recordBytes_ = 0;
    int64_t recordMaxBytes_ = kDefaultRecordMaxBytes;
    int64_t recordMaxSec_ = kDefaultRecordMaxSec;
    mutable std::shared_mutex recordLock;

    std::function<void(Session&)> onClose;
    std::shared_ptr<Executor> exec_;
    std::once_flag mjpegOnce_;
    MjpegMgrPtr mjpeg;

    // Serialises the start, AAC and format flags and the hand-on.
    std::mutex mu_;
    std::atomic<bool> closing_{false};
    // Wakes a replay's wait between packets.
    std::mutex replayMu_;
    std::condition_variable replayCv_;
};

// Makes a session (kind 1 when none is given, a new UUID as id when none
// is given); kind 1 adds the in-process publish session for `path`. On
// failure the session comes back with the engine's error.
Result<SessionPtr> NewSession(EnginePtr srv, const std::string& path, const SessionOptions& opts = {});

}  // namespace pellwin::qorvlivesrv
