#pragma once
// Our FLV reader for the live engine's tests: the tags of an FLV stream, the
// checks a player relies on (header, tag sizes, timestamps in order, a key
// frame first after its sequence header), and the media taken back out as
// Annex B video (parameter sets from the configuration record) and ADTS
// AAC, so that FFmpeg's plain decoders can take what its FLV reader cannot.
#include <cstdint>
#include <string>
#include <vector>

namespace flvcheck {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kTagScript = 18;

struct Tag {
    uint8_t type = 0;
    uint32_t timestamp = 0;
    Bytes data;
};

struct Flv {
    bool audioFlag = false;
    bool videoFlag = false;
    std::vector<Tag> tags;
    bool truncated = false;  // the last tag was cut short (a live stream ended by the reader)
};

// False with the reason when the bytes are no FLV stream; a stream cut
// short inside its last tag is kept, with `truncated` set.
bool parseFlv(const Bytes& in, Flv& out, std::string& error);

struct Report {
    int videoCodec = -1;  // of the first video tag
    int audioFormat = -1;
    int videoTags = 0, audioTags = 0, scriptTags = 0;
    int videoSequenceHeaders = 0, audioSequenceHeaders = 0;
    int keyFrames = 0;
    int videoFrames = 0, audioFrames = 0;  // tags carrying media
    bool hevcRecord = false;               // an HEVC configuration record was read
    bool avcRecord = false;
    bool metadata = false;
    std::vector<std::string> problems;  // empty: the stream passes
};

Report check(const Flv& flv);
// One line per tag: kind, timestamp, size, and for media its codec and
// packet kind.
std::string listTags(const Flv& flv);
std::string summary(const Report& r);

// Video access units as Annex B, the configuration record's parameter sets
// in front of every key frame; false with the reason on a bad tag.
bool extractAnnexB(const Flv& flv, std::vector<Bytes>& units, std::string& error);
// AAC frames behind ADTS headers made from the AudioSpecificConfig.
bool extractAdts(const Flv& flv, std::vector<Bytes>& frames, std::string& error);

Bytes join(const std::vector<Bytes>& parts);

}  // namespace flvcheck
