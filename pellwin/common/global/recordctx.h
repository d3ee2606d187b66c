// RecordCtx: the cloud recording of one live stream. Frames come in from the
// device's A/V task; the recording ends on its timer or when the live
// session closes; the clip is then packed, uploaded with its cover picture
// to object storage and reported to the cloud's IoT event service on a task
// of its own.
//
// States: 0 idle or completed, 1 started and waiting for its first frame,
// 2 running (timer armed). A recording that reached 2 is uploaded exactly
// once; one completed in 1 is never uploaded. Not reused.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "qerpc/taskgroup.h"
#include "uauser/callrecords.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::packets {
class AVPacket;
}

namespace pellwin::global {

// The audio rate code of the container header: 8000 → 1, 11025 → 2,
// 16000 → 6, 22050 → 3, 32000 → 4, 44100 → 5, any other → 0.
uint8_t AudioRateCode(int32_t rate);
// The version-3 header a recording hands to its container before packing:
// fps = videoCount × 1000 / totalms rounded halves up, 0 without totalms.
qorvcloud::Header RecordHeader(int64_t startms, const uauser::VideoInfo& vi, const uauser::AudioInfo& ai,
                               int64_t videoCount, int64_t totalms);

class RecordCtx : public std::enable_shared_from_this<RecordCtx> {
public:
    // Use std::make_shared: the timer and upload tasks keep the record.
    explicit RecordCtx(std::shared_ptr<qorvcloud::QorvFile> file);
    ~RecordCtx();
    RecordCtx(const RecordCtx&) = delete;
    RecordCtx& operator=(const RecordCtx&) = delete;

    // Set up before StartRecord.
    std::shared_ptr<qorvcloud::QorvFile> File;
    std::string Did;
    std::string DidLslat;                      // signs the event only
    std::chrono::milliseconds RecordTime{0};   // 0: 60 s
    bool IsReal = false;                       // the timer starts with the first frame
    std::atomic<bool> AppendScreenshot{false};  // the cover came from the camera's screenshot

    // The stream's parameters from the camera's play answers; may arrive
    // while frames do.
    void SetAVInfo(const uauser::VideoInfo& vi, const uauser::AudioInfo& ai);
    uauser::VideoInfo Vi() const;
    uauser::AudioInfo Ai() const;

    // Starts an idle recording; a started one is left as it is, and one
    // whose timer has run stays completed (a record is not reused).
    void StartRecord();
    // Appends one frame while the recording runs. Audio before the first
    // video frame is not recorded; the caller's packet is never changed.
    // The shared form keeps the payload shared, the other copies it once.
    Status AppendAV(const uauser::CallAVPacket& pkt);
    Status AppendAV(std::shared_ptr<const packets::AVPacket> pkt);
    // Ends the recording (early, or on its timer); `done` closes once.
    void Complete();
    int GetStatus() const;
    // The cover picture.
    Status AppendJPG(const Bytes& jpg);
    // Exactly 32 bytes, else the container's "长度不是32位" error (which
    // names the length, never the key); with a key the clip is stored with
    // encryption type 3.
    Status SetAesKey(const Bytes& key);
    void Debug(bool on);

    // Waits until the timer and upload tasks, if they were started, have
    // ended; true when none runs any more. For an orderly shutdown and tests.
    bool WaitUploaded(std::chrono::milliseconds timeout);

    struct PutResult {
        int64_t imgLen = 0, fileLen = 0, totalMs = 0;
        bool uploaded = false;  // the media object is in the bucket
    };

private:
    void start();  // the timer task
    void PutToOss();
    PutResult doPutToOss();
    void doPutEvent(const PutResult& r);
    std::string getObjKey() const;
    std::string getImgKey() const;
    void startTimerLocked();
    // The container is full: ends the recording, with a warning.
    void endAtLimitLocked(const std::string& reason);

    mutable std::shared_mutex l;  // status, done, the counters and the container
    std::condition_variable_any doneCv;
    bool done = false;
    int status = 0;
    std::time_t t = 0;
    int64_t timeMs = 0;
    int64_t startms = 0;
    int64_t videoCount = 0, audioCount = 0, totalms = 0;
    bool debug = false;
    bool hasKey = false;
    uauser::VideoInfo vi_;
    uauser::AudioInfo ai_;

    bool timerStarted_ = false;  // under l
    void taskRefused();

    std::mutex taskMu_;
    std::condition_variable taskCv_;
    bool pending_ = false;  // a timer or upload task has not ended yet
    // The timer and upload tasks hold the record: when one drops the last
    // reference, the group lets it end without a thread to join.
    qerpc::TaskGroup tasks_;
};

}  // namespace pellwin::global
