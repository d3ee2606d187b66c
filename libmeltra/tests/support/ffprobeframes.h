#pragma once
// FFmpeg's own command-line prober over a recorded file: the frames it
// decodes per stream type and every error line it prints on the way.
#include <map>
#include <string>

namespace meltra_test {

struct ProbedFrames {
    bool ran = false;                   // /usr/bin/ffprobe started and exited
    std::map<std::string, int> frames;  // "video"/"audio" -> decoded frames
    std::string errors;                 // what it printed at level "error"

    int of(const std::string& type) const {
        const auto it = frames.find(type);
        return it == frames.end() ? 0 : it->second;
    }
};

// `ffprobe -v error -count_frames` on the file.
ProbedFrames probeFrames(const std::string& path);

}  // namespace meltra_test
