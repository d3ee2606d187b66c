#pragma once
// The checker of recorded files, read back with libavformat: what streams a
// file has and how its packets are stamped, plus a walk over the top-level
// boxes (fragments show as "moof"). Every recording test states its
// expectations against this report.
#include <cstdint>
#include <string>
#include <vector>

namespace fake_media {

struct StreamReport {
    std::string type;     // "video", "audio" or "other"
    std::string codec;    // FFmpeg's codec name: "h264", "hevc", "aac"
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string layout;   // FFmpeg's description: "mono", "stereo"
    int sampleRate = 0;
    int packets = 0;
    int keyPackets = 0;
    bool startsWithKey = false;
    bool dtsIncreasing = true;  // strictly, packet after packet
    int64_t startTimeMs = 0;    // the stream's start time
    std::vector<int64_t> ptsMs;  // of each packet in file order
    int decodedPictures = -1;    // video, when decoding was asked for (-1: no decoder)
    int decodeFailures = 0;      // packets the decoder refused
};

struct Mp4Report {
    bool opened = false;
    std::string error;          // why the file did not open or read
    std::string format;         // FFmpeg's demuxer name
    int64_t startTimeMs = 0;    // the file's start time
    bool readToEnd = false;     // reading stopped at the end, not on an error
    int moofBoxes = 0;
    bool hasMoov = false;
    std::vector<StreamReport> streams;

    // The first stream of the type, or null.
    const StreamReport* video() const { return find("video"); }
    const StreamReport* audio() const { return find("audio"); }
    const StreamReport* find(const std::string& type) const;
};

// Reads the whole file; with `decode`, video packets also go through FFmpeg's
// decoder and the pictures are counted.
Mp4Report checkMp4(const std::string& path, bool decode = false);

// The four-letter types of the top-level boxes, in order; a box running past
// the end of the file (a cut-off write) ends the walk.
std::vector<std::string> topLevelBoxes(const std::string& path);

}  // namespace fake_media
