// Media format codes of a camera's streams: one numbering for the video
// format of live video, the audio codec of live audio, talk-back and
// playback, and the format byte of every A/V packet. Up to 20 is video,
// above 20 audio. Which audio the agent converts, and how, is the service
// core's choice by codec and rate; here are only the codes.
#pragma once

#include <cstdint>

namespace pellwin::ipc::mediaformat {

constexpr int32_t kH264 = 1;
constexpr int32_t kH265 = 2;
constexpr int32_t kLastVideo = 20;

// AAC, each frame with its 7-byte ADTS header; streamed as it comes.
constexpr int32_t kAacAdts = 101;
// Audio formats the agent runs through its audio converter.
constexpr int32_t kConverted21 = 21;
constexpr int32_t kConverted41 = 41;
constexpr int32_t kConverted121 = 121;

constexpr bool IsVideo(int32_t code) { return code > 0 && code <= kLastVideo; }
constexpr bool IsAudio(int32_t code) { return code > kLastVideo; }

}  // namespace pellwin::ipc::mediaformat
