// The stream checks of the FLV tests: the player program and a frame count
// of what it wrote.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include "liveengine/child.h"

namespace pellwin::logic::testing {

inline std::string FlvcheckTool() {
    const char* t = std::getenv("FLVCHECK");
    return t ? t : "flvcheck";
}

// The frames ffprobe reads from a raw stream file; -1 when it fails.
inline int CountFrames(const std::string& format, const std::string& file, const std::string& dir) {
    liveengine::testing::Child c({"/usr/bin/ffprobe", "-v", "error", "-f", format, "-count_frames", "-show_entries",
                                  "stream=nb_read_frames", "-of", "csv=p=0", file},
                                 dir, "count-" + format);
    if (c.Wait(std::chrono::seconds(60)) != 0) return -1;
    return std::atoi(c.Stdout().c_str());
}

}  // namespace pellwin::logic::testing
