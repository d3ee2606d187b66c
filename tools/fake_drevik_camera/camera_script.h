#pragma once
// What the fake camera does, settable by a test at any time.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_drevik_camera/media_wire.h"

namespace fake_drevik {

// How a prelogin or login is answered.
enum class Answer {
    Code,  // {"operation":..., "code":N, "msg":...} (with a key for code 0)
    NoCode,  // the answer without a "code" member
    NotJson,  // a text that is not JSON
    Ignore,  // nothing at all
};

struct LoginScript {
    Answer answer = Answer::Code;
    int code = 0;
    bool hand_out_key = true;  // "encryptionkey" with code 0
};

// The reply to one command of the application messages.
struct ReplyScript {
    bool answer = true;
    // The reply's command; by default the request's, except the playback
    // query 0x11021000, answered with 0x11031000.
    std::optional<uint32_t> command;
    uint32_t result = 100;
    std::vector<uint8_t> payload;
    int delay_ms = 0;
    int duplicates = 0;  // extra copies of the reply
    int late_ms = -1;  // >= 0: one more copy this long after the reply
    bool forged_token = false;  // reply with a token of its own choosing
    uint64_t token = 0;  // the forged token
};

// Frames made up to size for benchmarks: an Annex B start code, a key or
// other slice's NAL header, the frame's sequence number (u64 LE) and filler.
struct SyntheticVideo {
    size_t key_bytes = 100 * 1024;
    size_t other_bytes = 10 * 1024;
    int gop = 25;  // a key frame every gop frames, the first one included
};

// What one live or playback stream sends, per video frame: the video frame
// and, when audio is on, one audio frame with the same timestamp.
struct StreamScript {
    MediaFormat format = MediaFormat::New;  // playback is always new
    // Access units sent in turn, looped; a unit with an IDR slice goes as
    // frame type 0, others as 1. Empty (or null): synthetic frames.
    std::shared_ptr<const std::vector<Bytes>> video;
    SyntheticVideo synthetic;
    bool audio = true;
    std::shared_ptr<const std::vector<Bytes>> audio_frames;  // G.711, looped; empty: no audio
    double fps = 25;  // video frames per second; 0: as fast as the link takes them
    // Video frames to send, then the stream falls quiet; -1: until stopped.
    // With first_frame: the index after the last frame.
    int frame_limit = -1;
    // Playbacks of recordings: the index of the first video frame (a seek into
    // the media), the time stamp of frame 0 (ms since the epoch), and frames
    // as fast as the link takes them while their time stamps keep `fps`.
    uint64_t first_frame = 0;
    uint64_t timestamp_base_ms = 0;
    bool unpaced = false;
    std::string description;  // non-empty: sent first as a type-5 frame
    bool empty_at_end = false;  // playback: a message without payload after frame_limit frames
    uint16_t video_codec = 0;
    uint16_t width = 1920;
    uint16_t height = 1080;
    uint16_t audio_codec = 0;
    uint16_t channels = 1;
    uint32_t sample_rate = 8000;
    uint32_t sample_width = 1;
};

struct DownloadScript {
    size_t block_bytes = 32 * 1024;
    int blocks = 16;  // then the download falls quiet; -1: until stopped
    double blocks_per_s = 0;  // 0: as fast as the link takes them
};

struct CameraScript {
    LoginScript prelogin;
    LoginScript login;
    bool answer_handshakes = true;
    std::map<uint32_t, ReplyScript> replies;  // by command
    ReplyScript default_reply;
    // Streaming, read when a stream starts.
    std::map<uint8_t, StreamScript> live;  // by the requests' header stream byte
    StreamScript live_default;
    StreamScript playback;  // playback and playback download
    DownloadScript download;
};

}  // namespace fake_drevik
