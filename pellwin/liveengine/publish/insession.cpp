/*
 * Turns a camera's packets, fed in the same process, into FLV tags and publishes them through the
 * hub. FeedAvPacket sets the time line and passes on to video or audio; tags then go through out
 * to write, which puts metadata in front when it changed. Video waits in hold_ until its parameter
 * sets are known, and tags wait in pending_ until it is decided whether the stream has real or
 * silent audio. mu_ covers the feeding state, statMu_ just the statistics the hub asks for.
 */
#include "liveengine/publish/insession.h"

#include "baselib/common/clock.h"
#include "liveengine/flv/avc.h"
#include "liveengine/flv/hevc.h"
#include "liveengine/flv/tag.h"
#include "liveengine/publish/aac.h"
#include "liveengine/publish/annexb.h"

namespace pellwin::liveengine::publish {
namespace {

constexpr int kH264Sps = 7, kH264Pps = 8, kH264Idr = 5, kH264Aud = 9;
constexpr int kH265Vps = 32, kH265Sps = 33, kH265Pps = 34, kH265Aud = 35;
// A silence time line further than this from the video's is started again
// at the video: a camera's clock jumped.
constexpr int64_t kSilenceResyncMs = 1000;

// H.264 keeps the type in the low five bits (0x67 is 7), H.265 in the six bits above the lowest
// (0x40 is 32). The unit must not be empty, which the splitters ensure.
int nalType(bool hevc, const NalUnit& n) { return hevc ? (n.data[0] >> 1) & 0x3F : n.data[0] & 0x1F; }

hub::PacketPtr wholeTag(uint8_t type, uint32_t ts, std::initializer_list<uint8_t> head, const Bytes& rest) {
    Bytes body(head);
    Append(body, rest);
    return hub::MakePacket(type, ts, std::move(body));
}

}  // namespace

// A wait of zero or less becomes 10000 ms. With silent audio disabled the state starts as Off, so
// tags are not held back and no silence is made, but real audio still passes.
InSession::InSession(std::string name, uint64_t id, std::shared_ptr<hub::Hub> hub, SilentAudio silent)
    : name_(std::move(name)), id_(id), hub_(std::move(hub)),
      waitMs_(silent.waitMs > 0 ? silent.waitMs : 10000), startMs_(common::GetTimeMs()),
      audio_(silent.enable ? Audio::Undecided : Audio::Off) {
    stat_.Protocol = "INPROC";
    stat_.StartMs = startMs_;
}

InSession::~InSession() = default;

// Needs the session to be owned by a shared_ptr already, as shared_from_this throws otherwise. The
// false skips the admission callback.
Status InSession::Start() { return hub_->StartPublish(name_, shared_from_this(), false); }

void InSession::Stop() {
    // The exchange lets one caller through, so repeated or concurrent stops reach the hub once.
    // Feeding calls that begin afterwards return early.
    if (stopped_.exchange(true)) return;
    // Without the session's lock: a hook the hub calls may come back here.
    hub_->StopPublish(name_, this);
}

void InSession::SetVideoInput(VideoInput form) {
    std::lock_guard<std::mutex> l(mu_);
    input_ = form;
}

InStat InSession::Counts() const {
    std::lock_guard<std::mutex> l(mu_);
    return counts_;
}

// The hub calls this under its own lock, while feeding holds mu_ and then takes the hub's lock.
// Taking mu_ here would reverse that order and could deadlock, hence the separate statMu_ and the
// atomic byte count.
hub::PublisherStat InSession::PubStat() const {
    std::lock_guard<std::mutex> l(statMu_);
    hub::PublisherStat s = stat_;
    s.BytesIn = bytesIn_.load();
    return s;
}

// Takes no lock, for the hub also calls this while holding its own.
hub::SessionEventInfo InSession::Event() const {
    hub::SessionEventInfo e;
    e.SessionId = "INPROC" + std::to_string(id_);
    e.Protocol = "INPROC";
    e.BaseType = "PUB";
    e.AppName = "live";
    e.StreamName = name_;
    e.Url = "/live/" + name_;
    e.HasInSession = true;
    e.ReadBytesSum = bytesIn_.load();
    return e;
}

void InSession::setStat(const flv::Metadata& m) {
    std::lock_guard<std::mutex> l(statMu_);
    stat_.VideoCodec = m.videoCodecId == flv::kCodecHevc ? "hevc" : m.videoCodecId == flv::kCodecAvc ? "h264" : "";
    stat_.AudioCodec = m.audioCodecId ? "aac" : "";
    stat_.VideoWidth = static_cast<int>(m.width);
    stat_.VideoHeight = static_cast<int>(m.height);
}

// Changes counts_, so the caller must hold mu_; the same goes for dropOnce.
void InSession::drop(const char* what, const std::string& why) {
    ++counts_.Dropped;
    hub_->GetLog().Warnf("liveengine, stream %s: %s dropped: %s.", name_, what, why);
}

// Counts every drop but logs the first for its flag, so a fault repeated with each packet does not
// flood the log.
void InSession::dropOnce(bool& logged, const char* what) {
    ++counts_.Dropped;
    if (logged) return;
    logged = true;
    hub_->GetLog().Warnf("liveengine, stream %s: %s dropped (logged once).", name_, what);
}

void InSession::FeedAudioSpecificConfig(const Bytes& asc) {
    std::lock_guard<std::mutex> l(mu_);
    if (stopped_.load()) return;
    auto info = ParseAudioSpecificConfig(asc);
    if (!info) {
        drop("audio configuration", info.error().text());
        return;
    }
    // Silent audio is final: nothing leads back from that state to real audio.
    if (audio_ == Audio::Silent) {
        dropOnce(loggedLateAudio_, "real audio after silent audio began");
        return;
    }
    // A repeated identical configuration sends no new header.
    if (asc == asc_) return;
    asc_ = asc;
    meta_.audioCodecId = flv::kSoundAac;
    meta_.audioSampleRate = info.value().sampleRate;
    meta_.audioChannels = info.value().channels;
    setStat(meta_);
    // The configuration comes without a time of its own, so its header takes that of the last
    // video packet.
    auto header = wholeTag(hub::kTypeAudio, lastTs_, {flv::kAacTagHeader, flv::kPacketSequenceHeader}, asc_);
    if (audio_ == Audio::Undecided) {
        audio_ = Audio::Real;
        // The audio header goes straight to write, ahead of the held video that decideReal
        // releases, so it is in the hub's cache before the first media.
        write(header);
        decideReal();
        return;
    }
    write(header);
}

void InSession::FeedAvPacket(int payloadType, int64_t timestampMs, int64_t, const hub::SharedBytes& payload) {
    std::lock_guard<std::mutex> l(mu_);
    if (stopped_.load()) return;
    bytesIn_.fetch_add(payload.size);
    // The first packet sets the base whatever its payload type. With base 5000, a packet at 5040
    // gets 40 and one at 4990 gets 0.
    if (!haveBase_) {
        haveBase_ = true;
        base_ = timestampMs;
    }
    // Tags count from the stream's first packet; earlier ones start at 0.
    const int64_t rel = timestampMs > base_ ? timestampMs - base_ : 0;
    const uint32_t ts = static_cast<uint32_t>(rel);
    switch (payloadType) {
    case kPayloadH264:
    case kPayloadH265:
        ++counts_.Video;
        lastTs_ = ts;
        video(payloadType, ts, payload);
        break;
    case kPayloadAac:
        ++counts_.Audio;
        audio(ts, payload);
        break;
    case kPayloadTaken: ++counts_.Other; break;
    default: dropOnce(loggedUnknownType_, "a packet of an unknown payload type"); break;
    }
}

// Compares the sets last received (nvps_, nsps_, npps_) with those in force (vps_, sps_, pps_),
// and on a change publishes a new sequence header. An incomplete collection is no error, since the
// sets may arrive spread over several packets.
Status InSession::takeParameterSets(uint32_t ts) {
    const bool hevc = videoPayload_ == kPayloadH265;
    const bool complete = !nsps_.empty() && !npps_.empty() && (!hevc || !nvps_.empty());
    if (!complete) return Ok();
    // A camera may repeat its sets before key frames; equal ones must not produce another header.
    if (configKnown_ && nsps_ == sps_ && npps_ == pps_ && nvps_ == vps_) return Ok();
    Result<Bytes> record = hevc ? flv::HevcDecoderConfigurationRecord(nvps_, nsps_, npps_)
                                : flv::AvcDecoderConfigurationRecord(nsps_, npps_);
    if (!record) {
        // Sets that cannot be read are forgotten; those in force stay.
        nvps_ = vps_;
        nsps_ = sps_;
        npps_ = pps_;
        return record.error();
    }
    vps_ = nvps_;
    sps_ = nsps_;
    pps_ = npps_;
    // Works on a copy of meta_, so the audio fields stay as they are.
    flv::Metadata m = meta_;
    if (hevc) {
        auto s = flv::ParseHevcSps(sps_);
        m.width = s.value().width;
        m.height = s.value().height;
        m.frameRate = 0;
        m.videoCodecId = flv::kCodecHevc;
    } else {
        auto s = flv::ParseAvcSps(sps_);
        m.width = s.value().width;
        m.height = s.value().height;
        m.frameRate = s.value().frameRate;
        m.videoCodecId = flv::kCodecAvc;
    }
    meta_ = m;
    setStat(meta_);
    const bool first = !configKnown_;
    configKnown_ = true;
    auto vh = flv::VideoTagHeader(true, meta_.videoCodecId, flv::kPacketSequenceHeader);
    Bytes body(vh.begin(), vh.end());
    Append(body, record.value());
    // The header goes out before the held frames, because a decoder needs the configuration first.
    emitVideo(hub::MakePacket(hub::kTypeVideo, ts, std::move(body)));
    if (first && !hold_.empty()) {
        auto held = std::move(hold_);
        hold_.clear();
        holdBytes_ = 0;
        for (auto& p : held) emitVideo(p);
    }
    return Ok();
}

// Sorts the units of one access unit: parameter sets are stored for the sequence header, access
// unit delimiters are left out, and the rest become one tag. That tag is published, or held while
// no configuration is known.
void InSession::video(int payloadType, uint32_t ts, const hub::SharedBytes& payload) {
    auto split = input_ == VideoInput::AnnexB ? SplitAnnexB(payload.data, payload.size)
                                              : SplitLengthPrefixed(payload.data, payload.size);
    if (!split) {
        drop("a video packet", split.error().text());
        return;
    }
    const bool hevc = payloadType == kPayloadH265;
    // Sets of the old codec cannot describe the new one, and frames held for it could not be
    // decoded with the new header, so both are cleared.
    if (videoPayload_ != payloadType) {
        // Another codec: its own parameter sets from now on.
        videoPayload_ = payloadType;
        vps_.clear(), sps_.clear(), pps_.clear(), nvps_.clear(), nsps_.clear(), npps_.clear();
        configKnown_ = false;
        hold_.clear();
        holdBytes_ = 0;
    }
    bool key = false, sets = false;
    std::vector<NalUnit> units;
    for (const NalUnit& n : split.value()) {
        // The top bit must be zero in both codecs, and an H.265 header takes two bytes. One bad
        // unit drops the whole packet.
        if ((n.data[0] & 0x80) || (hevc && n.size < 2)) {
            drop("a video packet", "a malformed NAL unit header");
            return;
        }
        const int type = nalType(hevc, n);
        Bytes* set = nullptr;
        if (hevc) {
            set = type == kH265Vps ? &nvps_ : type == kH265Sps ? &nsps_ : type == kH265Pps ? &npps_ : nullptr;
        } else {
            set = type == kH264Sps ? &nsps_ : type == kH264Pps ? &npps_ : nullptr;
        }
        if (set) {
            set->assign(n.data, n.data + n.size);
            sets = true;
            continue;
        }
        if (type == (hevc ? kH265Aud : kH264Aud)) continue;
        // H.265 types 16 to 23 are the random access range, so 19 (IDR) and 21 (CRA) both count as
        // key; for H.264 it is type 5 alone.
        key = key || (hevc ? type >= 16 && type <= 23 : type == kH264Idr);
        units.push_back(n);
    }
    // Done before the frame is passed on, so that a new sequence header precedes the key frame it
    // arrived with.
    if (sets) {
        auto st = takeParameterSets(ts);
        if (!st) {
            drop("a video packet", st.error().text());
            return;
        }
    }
    if (units.empty()) return;  // parameter sets only
    hub::ScatterBody body;
    auto vh = flv::VideoTagHeader(key, hevc ? flv::kCodecHevc : flv::kCodecAvc, flv::kPacketData);
    body.Side(vh.data(), vh.size());
    for (const NalUnit& n : units) {
        uint8_t len[4];
        flv::PutBe32(len, static_cast<uint32_t>(n.size));
        // The length is copied, as the array ends with this loop pass, while the unit is viewed
        // and kept alive by the payload's owner. Units of 10 and 20 bytes take 4 + 10 + 4 + 20 =
        // 38 bytes after the tag header.
        body.Side(len, 4);
        body.View(n.data, n.size);
    }
    if (body.Size() > flv::kMaxTagData) {
        drop("a video packet", "larger than an FLV tag takes");
        return;
    }
    auto p = std::move(body).Make(hub::kTypeVideo, ts, payload.owner, key, false);
    if (!configKnown_) {
        // Decoding can begin at the newest key frame, so it replaces what was held. Together with
        // the next check this keeps a key frame at the front of hold_.
        if (key) {
            hold_.clear();
            holdBytes_ = 0;
        }
        if (!key && hold_.empty()) {
            dropOnce(loggedNoSets_, "video before its parameter sets");
            return;
        }
        holdBytes_ += p->Size();
        hold_.push_back(std::move(p));
        // After giving up, hold_ is empty, and frames are dropped until another key frame opens a
        // new hold.
        if (holdBytes_ > kHoldLimitBytes) {
            counts_.Dropped += hold_.size();
            hold_.clear();
            holdBytes_ = 0;
            hub_->GetLog().Warnf("liveengine, stream %s: held video given up, no parameter sets came.", name_);
        }
        return;
    }
    emitVideo(p);
}

// A stored configuration means audio is no longer undecided, so a frame that passes these checks
// is written by out at once and does not wait in pending_.
void InSession::audio(uint32_t ts, const hub::SharedBytes& payload) {
    if (audio_ == Audio::Silent) {
        dropOnce(loggedLateAudio_, "real audio after silent audio began");
        return;
    }
    if (asc_.empty()) {
        dropOnce(loggedNoAsc_, "AAC before its AudioSpecificConfig");
        return;
    }
    // The 2 stands for the two tag bytes put in front of the frame.
    if (payload.size == 0 || payload.size + 2 > flv::kMaxTagData) {
        drop("an audio packet", payload.size == 0 ? "empty" : "larger than an FLV tag takes");
        return;
    }
    hub::ScatterBody body;
    body.Side({flv::kAacTagHeader, flv::kPacketData});
    body.View(payload.data, payload.size);
    out(std::move(body).Make(hub::kTypeAudio, ts, payload.owner, false, false));
}

// The wait for audio is measured in video time, without a timer: with waitMs_ 10000 and the first
// video at 40, the packet at 10040 starts the silence. A negative firstVideoTs_ means no video
// yet.
void InSession::emitVideo(const hub::PacketPtr& p) {
    if (audio_ == Audio::Undecided) {
        if (firstVideoTs_ < 0) firstVideoTs_ = p->timestamp;
        // Decided before this packet goes to out, so the held tags are released ahead of it.
        if (int64_t{p->timestamp} - firstVideoTs_ >= waitMs_) decideSilent();
    }
    if (audio_ == Audio::Silent && !p->sequenceHeader) silenceUpTo(p->timestamp);
    out(p);
}

// Holds tags while audio is undecided, so that the first metadata written already names the audio.
// Past the byte limit it stops waiting, and decideSilent releases the held tags, this one
// included.
void InSession::out(const hub::PacketPtr& p) {
    if (audio_ != Audio::Undecided) {
        write(p);
        return;
    }
    pendingBytes_ += p->Size();
    pending_.push_back(p);
    if (pendingBytes_ > kPendingLimitBytes) {
        hub_->GetLog().Warnf("liveengine, stream %s: no audio in %d bytes of video, silent audio begins.", name_,
                             pendingBytes_);
        decideSilent();
    }
}

void InSession::write(const hub::PacketPtr& p) {
    // Metadata is sent before the first packet and again whenever meta_ has changed since, so a
    // new size or audio format is announced ahead of the media it describes.
    if (!metaSent_ || meta_ != sentMeta_) {
        metaSent_ = true;
        sentMeta_ = meta_;
        hub_->Write(name_, this, hub::MakePacket(hub::kTypeData, p->timestamp, flv::OnMetaData(meta_)));
    }
    hub_->Write(name_, this, p);
}

void InSession::decideReal() {
    auto held = std::move(pending_);
    pending_.clear();
    pendingBytes_ = 0;
    for (auto& p : held) write(p);
}

// Switches to silent audio: the metadata fields are filled first, so that the first write
// announces them, then the audio header goes out, then the held tags with silence laid between
// them.
void InSession::decideSilent() {
    audio_ = Audio::Silent;
    auto info = ParseAudioSpecificConfig(SilentAacConfig()).value();
    meta_.audioCodecId = flv::kSoundAac;
    meta_.audioSampleRate = info.sampleRate;
    meta_.audioChannels = info.channels;
    setStat(meta_);
    silentBase_ = firstVideoTs_ > 0 ? static_cast<uint32_t>(firstVideoTs_) : 0;
    silentIndex_ = 0;
    hub_->GetLog().Infof("liveengine, stream %s: no audio came, silent audio begins.", name_);
    write(wholeTag(hub::kTypeAudio, silentBase_, {flv::kAacTagHeader, flv::kPacketSequenceHeader},
                   SilentAacConfig()));
    auto held = std::move(pending_);
    pending_.clear();
    pendingBytes_ = 0;
    for (auto& p : held) {
        // Silence up to the frame's time goes before the frame, which keeps the two time lines
        // interleaved.
        if (p->typeId == hub::kTypeVideo && !p->sequenceHeader) silenceUpTo(p->timestamp);
        write(p);
    }
}

// Writes the silent frames due up to ts. Each time is computed from the frame's index, giving 0,
// 23, 46 and 69 ms after the base; adding a rounded 23 would fall 219 ms behind after 1000 frames.
void InSession::silenceUpTo(uint32_t ts) {
    auto at = [&](uint64_t k) { return int64_t{silentBase_} + static_cast<int64_t>(k * kSilentSamples * 1000 / kSilentRate); };
    const int64_t next = at(silentIndex_);
    // With the next frame due at 5000 and video at 7000, the line restarts at 7000 with one frame
    // instead of filling two seconds. After a jump back, silence would otherwise pause until the
    // video caught up.
    if (int64_t{ts} - next > kSilenceResyncMs || next - int64_t{ts} > kSilenceResyncMs) {
        silentBase_ = ts;
        silentIndex_ = 0;
    }
    const Bytes& frame = SilentAacFrame();
    // The index stops at the first frame past ts, where the next call goes on: from base 0, ts 50
    // writes 0, 23 and 46 and leaves 69 due.
    for (int64_t t = at(silentIndex_); t <= int64_t{ts}; t = at(++silentIndex_)) {
        hub::ScatterBody body;
        body.Side({flv::kAacTagHeader, flv::kPacketData});
        body.View(frame.data(), frame.size());
        ++counts_.Silent;
        write(std::move(body).Make(hub::kTypeAudio, static_cast<uint32_t>(t), nullptr, false, false));
    }
}

}  // namespace pellwin::liveengine::publish
