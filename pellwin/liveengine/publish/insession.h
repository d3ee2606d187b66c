// InSession: a stream published from inside the process. A camera's video
// (H.264 or H.265 access units, Annex B or length-prefixed) and raw AAC with
// its AudioSpecificConfig become FLV tags in the stream hub: the decoder
// configuration records made of the parameter sets (again when they
// change), onMetaData, and frames whose NAL bytes are views into the
// camera's buffer. With silent audio on, a stream that has no audio
// configuration by its wait is given silent AAC for the rest of its life;
// until that is decided, what the camera sends is held back, so every viewer
// sees one configuration from the start.
//
// Feeding may come from any thread (video and audio from two); each call
// takes the session's lock for its own work only and never waits on I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "liveengine/flv/metadata.h"
#include "liveengine/hub/hub.h"

namespace pellwin::liveengine::publish {

constexpr int kPayloadH264 = 96;
constexpr int kPayloadAac = 97;
constexpr int kPayloadH265 = 98;
// Taken by another video format: counted, carried by no output.
constexpr int kPayloadTaken = 3;

enum class VideoInput { LengthPrefixed, AnnexB };

struct SilentAudio {
    bool enable = false;
    int64_t waitMs = 2000;  // not positive: 10000
};

// What was fed, by kind.
struct InStat {
    uint64_t Video = 0;
    uint64_t Audio = 0;
    uint64_t Other = 0;    // payload type 3
    uint64_t Dropped = 0;  // refused: malformed, unknown type, no configuration
    uint64_t Silent = 0;   // silent frames made
};

// Held video and undecided packets are bounded; past these, the oldest
// hold is given up and an undecided stream takes silence.
constexpr size_t kHoldLimitBytes = 8u << 20;
constexpr size_t kPendingLimitBytes = 16u << 20;

class InSession : public hub::Publisher, public std::enable_shared_from_this<InSession> {
public:
    InSession(std::string name, uint64_t id, std::shared_ptr<hub::Hub> hub, SilentAudio silent);
    ~InSession() override;
    InSession(const InSession&) = delete;
    InSession& operator=(const InSession&) = delete;

    // Publishes the name in the hub ("NetStream.Publish.BadName" when live).
    Status Start();
    // Ends the stream: viewers are closed, later feeds dropped.
    void Stop();
    bool Stopped() const { return stopped_.load(); }

    void SetVideoInput(VideoInput form);
    void FeedAudioSpecificConfig(const Bytes& asc);
    // Payload types 96 (H.264), 98 (H.265), 97 (raw AAC) and 3; timestamp
    // in ms on the camera's clock; pts is not used (composition time 0).
    void FeedAvPacket(int payloadType, int64_t timestampMs, int64_t pts, const hub::SharedBytes& payload);

    const std::string& StreamName() const { return name_; }
    InStat Counts() const;

    hub::PublisherStat PubStat() const override;
    hub::SessionEventInfo Event() const override;

private:
    enum class Audio { Off, Undecided, Real, Silent };

    void video(int payloadType, uint32_t ts, const hub::SharedBytes& payload);
    void audio(uint32_t ts, const hub::SharedBytes& payload);
    Status takeParameterSets(uint32_t ts);
    void emitVideo(const hub::PacketPtr& p);
    void out(const hub::PacketPtr& p);
    void write(const hub::PacketPtr& p);
    void decideSilent();
    void decideReal();
    void silenceUpTo(uint32_t ts);
    void drop(const char* what, const std::string& why);
    void dropOnce(bool& logged, const char* what);
    void setStat(const flv::Metadata& m);

    const std::string name_;
    const uint64_t id_;
    const std::shared_ptr<hub::Hub> hub_;
    const int64_t waitMs_;
    const int64_t startMs_;
    std::atomic<bool> stopped_{false};

    mutable std::mutex mu_;  // everything below
    VideoInput input_ = VideoInput::LengthPrefixed;
    bool haveBase_ = false;
    int64_t base_ = 0;
    uint32_t lastTs_ = 0;
    InStat counts_;

    int videoPayload_ = 0;
    Bytes vps_, sps_, pps_;     // the sets in force
    Bytes nvps_, nsps_, npps_;  // the latest seen
    bool configKnown_ = false;
    std::vector<hub::PacketPtr> hold_;  // a key frame and what follows, waiting for its sets
    size_t holdBytes_ = 0;

    Bytes asc_;
    Audio audio_;
    int64_t firstVideoTs_ = -1;
    std::vector<hub::PacketPtr> pending_;  // while the audio is undecided
    size_t pendingBytes_ = 0;
    uint32_t silentBase_ = 0;
    uint64_t silentIndex_ = 0;

    flv::Metadata meta_, sentMeta_;
    bool metaSent_ = false;

    bool loggedUnknownType_ = false, loggedNoAsc_ = false, loggedLateAudio_ = false, loggedNoSets_ = false;

    mutable std::mutex statMu_;  // read by the hub under its own lock
    hub::PublisherStat stat_;
    std::atomic<uint64_t> bytesIn_{0};
};

}  // namespace pellwin::liveengine::publish
