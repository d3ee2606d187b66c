#pragma once
// A/V records of real media for the fake agent's pushes: H.264 and G.711
// frames made by fake_media, one record per frame.
#include <string>
#include <vector>

#include "agent_records.h"

namespace fake_agent {

// `count` H.264 frames (a key frame every `gop`), "av_format" 1, time
// stamps 40 ms apart.
std::vector<AvRecord> h264Records(const std::string& did, int channel, int count, int width = 320,
                                  int height = 240, int gop = 25, int source = 0);
// `count` G.711 mu-law frames of 320 samples, "av_format" 21, 40 ms apart.
std::vector<AvRecord> g711Records(const std::string& did, int channel, int count, int source = 0);

// {"session_id", "method": "AudioVideoCallback", "body": {...}} with the
// payload in Base64.
std::string audioVideoMessage(const std::string& sessionId, const AvRecord& av);

}  // namespace fake_agent
