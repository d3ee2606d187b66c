/*
 * Reads an FLV file from memory, checks its tag stream and turns its tags back into raw video and
 * audio. parseFlv comes first and fills the Flv that check, listTags, extractAnnexB and
 * extractAdts walk in tag order. check collects problems and carries on, while the parser and the
 * extractors stop at the first error and describe it in `error`. Both check and extractAnnexB rely
 * on readRecord to decode the configuration record that must precede the video frames.
 */
#include "flvcheck/flv_reader.h"

#include <cstdio>

namespace flvcheck {
namespace {

// Big-endian read of n bytes; n must be at most 4 to fit the result. Bytes 01 02 give 0x0102,
// which is 258.
uint32_t be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// The second byte is the packet type, where 0 marks a sequence header.
bool isVideoHeader(const Tag& t) { return t.type == kTagVideo && t.data.size() >= 2 && t.data[1] == 0; }
// The upper four bits hold the sound format. Only format 10, AAC, has a packet type byte, so the
// format is tested before the second byte is given that meaning.
bool isAudioHeader(const Tag& t) { return t.type == kTagAudio && t.data.size() >= 2 && (t.data[0] >> 4) == 10 && t.data[1] == 0; }

// What extractAnnexB needs from a configuration record: the width of each NAL length field and the
// parameter sets in stored order.
struct Record {
    int lengthSize = 4;
    std::vector<Bytes> sets;
};

const Bytes kStartCode{0, 0, 0, 1};

// The parameter sets and NAL length size of an AVC (7) or HEVC (12)
// configuration record.
bool readRecord(int codec, const uint8_t* p, size_t n, Record& rec, std::string& error) {
    size_t at = 0;
    // `at` never passes n, because each step is checked first, so the subtraction cannot wrap.
    auto need = [&](size_t k) { return n - at >= k; };
    // Reads one set, a two-byte length and then that many bytes, and moves `at` past it.
    auto set = [&]() -> bool {
        if (!need(2)) return false;
        size_t len = be(p + at, 2);
        at += 2;
        if (!need(len)) return false;
        rec.sets.emplace_back(p + at, p + at + len);
        at += len;
        return true;
    };
    if (codec == 7) {
        if (!need(6) || p[0] != 1) return error = "avc record: bad header", false;
        // The low two bits store the width minus one, so 0xFF gives 4 bytes.
        rec.lengthSize = (p[4] & 3) + 1;
        // The top three bits are reserved and usually set: 0xE1 means one SPS.
        int sps = p[5] & 0x1F;
        at = 6;
        for (int i = 0; i < sps; ++i)
            if (!set()) return error = "avc record: sps cut short", false;
        if (!need(1)) return error = "avc record: no pps count", false;
        int pps = p[at++];
        for (int i = 0; i < pps; ++i)
            if (!set()) return error = "avc record: pps cut short", false;
        return true;
    }
    // The fixed part of an HEVC record is 23 bytes, the last of them the number of arrays.
    if (!need(23) || p[0] != 1) return error = "hevc record: bad header", false;
    rec.lengthSize = (p[21] & 3) + 1;
    int arrays = p[22];
    at = 23;
    for (int a = 0; a < arrays; ++a) {
        if (!need(3)) return error = "hevc record: array cut short", false;
        // Skips the array's type byte; the two bytes after it count the sets in this array.
        int count = static_cast<int>(be(p + at + 1, 2));
        at += 3;
        for (int i = 0; i < count; ++i)
            if (!set()) return error = "hevc record: set cut short", false;
    }
    return true;
}

}  // namespace

// Returns false on a malformed file, but a file that merely ends inside a tag succeeds with
// `truncated` set and the whole tags kept.
bool parseFlv(const Bytes& in, Flv& out, std::string& error) {
    out = Flv{};
    if (in.size() < 13 || in[0] != 'F' || in[1] != 'L' || in[2] != 'V') return error = "no FLV header", false;
    if (in[3] != 1) return error = "FLV version is not 1", false;
    out.audioFlag = in[4] & 4;
    out.videoFlag = in[4] & 1;
    size_t offset = be(in.data() + 5, 4);
    // The header is at least 9 bytes, and the 4-byte PreviousTagSize0 after it must also fit.
    if (offset < 9 || offset + 4 > in.size()) return error = "bad FLV header size", false;
    if (be(in.data() + offset, 4) != 0) return error = "PreviousTagSize0 is not 0", false;
    size_t at = offset + 4;
    while (at < in.size()) {
        if (in.size() - at < 11) {
            out.truncated = true;
            break;
        }
        const uint8_t* h = in.data() + at;
        Tag t;
        // The upper three bits are not part of the tag type.
        t.type = h[0] & 0x1F;
        size_t size = be(h + 1, 3);
        // The fourth byte extends the timestamp at the top: 00 00 10 followed by 01 gives
        // 0x01000010.
        t.timestamp = be(h + 4, 3) | uint32_t{h[7]} << 24;
        // A tag is its 11-byte header, the payload and a 4-byte trailing size; all must be present
        // before any of them is read.
        if (in.size() - at < 11 + size + 4) {
            out.truncated = true;
            break;
        }
        // The trailing size counts header and payload but not itself, so a payload of 100 bytes
        // must be followed by 111.
        if (be(h + 11 + size, 4) != 11 + size) {
            char b[96];
            std::snprintf(b, sizeof b, "tag %zu: previous tag size %u, not %zu", out.tags.size(),
                          be(h + 11 + size, 4), 11 + size);
            return error = b, false;
        }
        t.data.assign(h + 11, h + 11 + size);
        out.tags.push_back(std::move(t));
        at += 11 + size + 4;
    }
    return true;
}

// Counts tags and gathers problems in a single pass, keeping separate timestamps for video and
// audio because only the order within each stream is checked.
Report check(const Flv& flv) {
    Report r;
    char b[160];
    // Starting at -1 in a signed 64-bit type lets a first timestamp of 0 pass and holds every
    // 32-bit value.
    int64_t lastVideo = -1, lastAudio = -1;
    bool videoHeader = false, audioHeader = false, firstFrame = true;
    for (size_t i = 0; i < flv.tags.size(); ++i) {
        const Tag& t = flv.tags[i];
        if (t.type == kTagScript) {
            ++r.scriptTags;
            // The name follows a one-byte AMF string marker and a two-byte length, so its ten
            // characters sit at offsets 3 to 12.
            r.metadata = r.metadata || (t.data.size() > 13 && std::string(t.data.begin() + 3, t.data.begin() + 13) == "onMetaData");
            continue;
        }
        if (t.type == kTagVideo) {
            ++r.videoTags;
            // Five bytes come before the video payload: frame type and codec, packet type and a
            // three-byte composition time. The later code skips them without another check.
            if (t.data.size() < 5) {
                std::snprintf(b, sizeof b, "tag %zu: video tag of %zu bytes", i, t.data.size());
                r.problems.push_back(b);
                continue;
            }
            int codec = t.data[0] & 0x0F;
            bool key = (t.data[0] >> 4) == 1;
            if (r.videoCodec < 0) r.videoCodec = codec;
            if (static_cast<int64_t>(t.timestamp) < lastVideo) {
                std::snprintf(b, sizeof b, "tag %zu: video timestamp %u after %lld", i, t.timestamp,
                              static_cast<long long>(lastVideo));
                r.problems.push_back(b);
            }
            // Updated even after a step back, so times 40, 20, 30 give one problem, not two.
            lastVideo = t.timestamp;
            if (isVideoHeader(t)) {
                ++r.videoSequenceHeaders;
                videoHeader = true;
                Record rec;
                std::string e;
                if (!readRecord(codec == 12 ? 12 : 7, t.data.data() + 5, t.data.size() - 5, rec, e)) {
                    r.problems.push_back("tag " + std::to_string(i) + ": " + e);
                } else if (codec == 12) {
                    r.hevcRecord = true;
                } else {
                    r.avcRecord = true;
                }
                continue;
            }
            if (t.data[1] != 1) continue;  // end of sequence
            ++r.videoFrames;
            if (key) ++r.keyFrames;
            // Both ordering rules are checked on the first frame only, so one bad start is not
            // reported again for later frames.
            if (firstFrame) {
                firstFrame = false;
                if (!videoHeader) r.problems.push_back("the first video frame comes before its sequence header");
                if (!key) r.problems.push_back("the first video frame is not a key frame");
            }
            continue;
        }
        if (t.type == kTagAudio) {
            ++r.audioTags;
            if (t.data.empty()) {
                r.problems.push_back("tag " + std::to_string(i) + ": empty audio tag");
                continue;
            }
            if (r.audioFormat < 0) r.audioFormat = t.data[0] >> 4;
            if (static_cast<int64_t>(t.timestamp) < lastAudio) {
                std::snprintf(b, sizeof b, "tag %zu: audio timestamp %u after %lld", i, t.timestamp,
                              static_cast<long long>(lastAudio));
                r.problems.push_back(b);
            }
            lastAudio = t.timestamp;
            if (isAudioHeader(t)) {
                ++r.audioSequenceHeaders;
                audioHeader = true;
                continue;
            }
            ++r.audioFrames;
            // The count was just raised, so 1 means this is the first audio frame.
            if ((t.data[0] >> 4) == 10 && !audioHeader && r.audioFrames == 1)
                r.problems.push_back("the first AAC frame comes before its sequence header");
            continue;
        }
        r.problems.push_back("tag " + std::to_string(i) + ": unknown type " + std::to_string(t.type));
    }
    if (r.videoTags && !flv.videoFlag) r.problems.push_back("video tags without the header's video flag");
    if (r.audioTags && !flv.audioFlag) r.problems.push_back("audio tags without the header's audio flag");
    return r;
}

// Prints one line per tag with its timestamp and payload size. Audio or video tags under two bytes
// lack the packet type byte and are listed as "other".
std::string listTags(const Flv& flv) {
    std::string out;
    char b[128];
    for (const Tag& t : flv.tags) {
        if (t.type == kTagVideo && t.data.size() >= 2) {
            std::snprintf(b, sizeof b, "video %u %zu codec %d %s%s\n", t.timestamp, t.data.size(), t.data[0] & 0x0F,
                          (t.data[0] >> 4) == 1 ? "key" : "inter", t.data[1] == 0 ? " header" : t.data[1] == 2 ? " end" : "");
        } else if (t.type == kTagAudio && t.data.size() >= 2) {
            std::snprintf(b, sizeof b, "audio %u %zu format %d%s\n", t.timestamp, t.data.size(), t.data[0] >> 4,
                          (t.data[0] >> 4) == 10 && t.data[1] == 0 ? " header" : "");
        } else {
            std::snprintf(b, sizeof b, "%s %u %zu\n", t.type == kTagScript ? "script" : "other", t.timestamp,
                          t.data.size());
        }
        out += b;
    }
    return out;
}

std::string summary(const Report& r) {
    char b[320];
    std::snprintf(b, sizeof b,
                  "video codec %d, %d tags, %d sequence headers (%s), %d frames, %d key\n"
                  "audio format %d, %d tags, %d sequence headers, %d frames\nmetadata %s\n",
                  r.videoCodec, r.videoTags, r.videoSequenceHeaders,
                  r.hevcRecord ? "hevc record" : r.avcRecord ? "avc record" : "no record", r.videoFrames, r.keyFrames,
                  r.audioFormat, r.audioTags, r.audioSequenceHeaders, r.audioFrames, r.metadata ? "yes" : "no");
    std::string out = b;
    for (const auto& p : r.problems) out += "problem: " + p + "\n";
    return out;
}

// Rebuilds one Annex B access unit per video frame tag by replacing each length field with a start
// code. On failure the units finished so far stay in `units`.
bool extractAnnexB(const Flv& flv, std::vector<Bytes>& units, std::string& error) {
    units.clear();
    Record rec;
    bool haveRecord = false;
    for (const Tag& t : flv.tags) {
        if (t.type != kTagVideo || t.data.size() < 5) continue;
        int codec = t.data[0] & 0x0F;
        const uint8_t* p = t.data.data() + 5;
        size_t n = t.data.size() - 5;
        if (t.data[1] == 0) {
            // A later sequence header replaces the earlier sets and length size for the frames
            // that follow.
            rec = Record{};
            if (!readRecord(codec == 12 ? 12 : 7, p, n, rec, error)) return false;
            haveRecord = true;
            continue;
        }
        if (t.data[1] != 1) continue;
        if (!haveRecord) return error = "a video frame before any configuration record", false;
        Bytes au;
        // Parameter sets go in front of every key frame, so decoding can begin at any of them.
        if ((t.data[0] >> 4) == 1)
            for (const Bytes& s : rec.sets) {
                au.insert(au.end(), kStartCode.begin(), kStartCode.end());
                au.insert(au.end(), s.begin(), s.end());
            }
        size_t at = 0;
        while (at < n) {
            if (n - at < static_cast<size_t>(rec.lengthSize)) return error = "a NAL length cut short", false;
            size_t len = be(p + at, rec.lengthSize);
            at += rec.lengthSize;
            // Compared with what is left instead of adding to `at`, so a huge length cannot
            // overflow. With 4-byte lengths, 00 00 00 05 needs five more bytes.
            if (len > n - at) return error = "a NAL unit past its tag", false;
            au.insert(au.end(), kStartCode.begin(), kStartCode.end());
            au.insert(au.end(), p + at, p + at + len);
            at += len;
        }
        units.push_back(std::move(au));
    }
    return true;
}

// Puts a 7-byte ADTS header before each AAC frame, using the latest AudioSpecificConfig. Audio in
// other formats is skipped without an error.
bool extractAdts(const Flv& flv, std::vector<Bytes>& frames, std::string& error) {
    frames.clear();
    int object = -1, freq = 0, channels = 0;
    for (const Tag& t : flv.tags) {
        if (t.type != kTagAudio || t.data.size() < 2 || (t.data[0] >> 4) != 10) continue;
        if (t.data[1] == 0) {
            if (t.data.size() < 4) return error = "an AudioSpecificConfig cut short", false;
            // The config packs 5 bits of object type, 4 of frequency index and 4 of channels: 0x12
            // 0x10 gives object 2, index 4 and 2 channels.
            object = t.data[2] >> 3;
            freq = (t.data[2] & 7) << 1 | t.data[3] >> 7;
            channels = (t.data[3] >> 3) & 0x0F;
            // ADTS stores the object type minus one in two bits, so only 1 to 4 fit.
            if (object < 1 || object > 4) return error = "an AAC object type ADTS cannot carry", false;
            continue;
        }
        if (object < 0) return error = "an AAC frame before its AudioSpecificConfig", false;
        // The length covers the header and the payload without the tag's two leading bytes, so 102
        // bytes of data give 107. The field has 13 bits, hence the limit of 8191.
        size_t len = 7 + t.data.size() - 2;
        if (len > 0x1FFF) return error = "an AAC frame too long for ADTS", false;
        // For object 2, index 4, 2 channels and length 107 the header is FF F1 50 80 0D 7F FC. The
        // 1 at the end of F1 says that no checksum follows.
        Bytes f{0xFF,
                0xF1,
                static_cast<uint8_t>((object - 1) << 6 | freq << 2 | channels >> 2),
                static_cast<uint8_t>((channels & 3) << 6 | len >> 11),
                static_cast<uint8_t>(len >> 3),
                static_cast<uint8_t>((len & 7) << 5 | 0x1F),
                0xFC};
        f.insert(f.end(), t.data.begin() + 2, t.data.end());
        frames.push_back(std::move(f));
    }
    return true;
}

Bytes join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace flvcheck
