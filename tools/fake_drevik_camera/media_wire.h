#pragma once
// The camera's media payloads as they travel inside application messages,
// little-endian, every byte the receiver does not read left zero (or the
// fault's fill):
//   new format (0x11011002 live, 0x11031006 playback): a 40-byte media header,
//     then the frame data;
//   old video (0x10061002) and old audio (0x10081002): a 32-byte header whose
//     first field is the offset of the data from the start of the payload;
//   stream description (0x10061004): the text itself, the whole payload.
// A WireFault builds a payload in a form other than the plain one for the
// receiver's checks: broken, or lawful but unusual (data further on, unread
// bytes that are not zero).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_drevik_camera/service_codec.h"

namespace fake_drevik {

namespace cmd {
constexpr uint32_t kLiveFrame = 0x11011002;  // new format, streams 0..7
constexpr uint32_t kLiveVideoOld = 0x10061002;
constexpr uint32_t kLiveAudioOld = 0x10081002;
constexpr uint32_t kStreamDescription = 0x10061004;
constexpr uint32_t kPlaybackFrame = 0x11031006;  // stream 8, value = playback id
constexpr uint32_t kDownloadData = 0x11051002;  // stream 9
constexpr uint32_t kPlaybackQuery = 0x11021000;
constexpr uint32_t kPlaybackQueryReply = 0x11031000;
constexpr uint32_t kFormatProgress = 0x10171002;  // stream 16, value = progress
constexpr uint32_t kEvent = 0x10281000;  // stream 16, value = event
constexpr uint16_t kAlarmGroup = 0x1026;  // stream 16, any operation, JSON payload
// Requests that start and stop the streamer's streams.
constexpr uint32_t kLiveStart = 0x11001000;  // new command set
constexpr uint32_t kLiveStop = 0x11001001;
constexpr uint32_t kVideoStartOld = 0x10061000;  // old command set
constexpr uint32_t kVideoStopOld = 0x10061001;
constexpr uint32_t kAudioStartOld = 0x10081000;
constexpr uint32_t kAudioStopOld = 0x10081001;
constexpr uint32_t kPlaybackStart = 0x11021001;
constexpr uint32_t kPlaybackStop = 0x11021002;
constexpr uint32_t kPlaybackPause = 0x11021003;
constexpr uint32_t kPlaybackResume = 0x11021004;
constexpr uint32_t kPlaybackSeek = 0x11021005;
constexpr uint32_t kPlaybackDownloadStart = 0x11021007;
constexpr uint32_t kPlaybackDownloadStop = 0x11021008;
constexpr uint32_t kPlaybackSpeed = 0x11021009;
constexpr uint32_t kDownloadStart = 0x11041000;
constexpr uint32_t kDownloadStop = 0x11041001;
}  // namespace cmd

// Frame types of the media headers.
enum FrameType : uint8_t {
    kKeyFrame = 0,  // video kinds 0..2 are the camera's; 0 is its key frame
    kVideoFrame = 1,
    kAudioFrame = 4,
    kDataFrame = 5,  // the stream description text
};

struct MediaFrame {
    uint8_t type = kKeyFrame;
    uint64_t timestamp = 0;  // milliseconds
    uint16_t codec = 0;  // passed on unchanged by the receiver
    // Video.
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t value_c = 0;
    uint16_t value_d = 0;
    uint16_t value_e = 0;  // old format: its lower byte only
    // Audio. Channel count 0 is sent as 0 (the receiver reports 1).
    uint16_t channels = 1;
    uint32_t sample_rate = 8000;
    uint32_t sample_width = 1;
    Bytes data;
};

struct WireFault {
    std::optional<uint32_t> declared_length;  // the header's data length instead of data.size()
    std::optional<uint32_t> data_offset;  // old formats: the offset field instead of 32 + padding
    std::optional<size_t> cut_to;  // the payload cut to this many bytes at the end
    size_t padding = 0;  // old formats: bytes between the header and the data
    uint8_t fill = 0;  // every header and padding byte the receiver does not read
};

// One fault alone.
inline WireFault declaredLength(uint32_t length) {
    WireFault f;
    f.declared_length = length;
    return f;
}
inline WireFault dataOffset(uint32_t offset) {
    WireFault f;
    f.data_offset = offset;
    return f;
}
inline WireFault cutTo(size_t size) {
    WireFault f;
    f.cut_to = size;
    return f;
}
inline WireFault padded(size_t padding) {
    WireFault f;
    f.padding = padding;
    return f;
}

constexpr size_t kNewMediaHeader = 40;
constexpr size_t kOldMediaHeader = 32;

Bytes encodeNewMedia(const MediaFrame& frame, const WireFault& fault = {});
Bytes encodeOldVideo(const MediaFrame& frame, const WireFault& fault = {});
// The frame type is implied (audio); frame.type is not written.
Bytes encodeOldAudio(const MediaFrame& frame, const WireFault& fault = {});
inline Bytes encodeStreamDescription(const std::string& text) { return Bytes(text.begin(), text.end()); }

enum class MediaFormat { New, Old };
// The command and payload of a live frame in the given format: new always
// 0x11011002; old by type (4 old audio, 5 stream description, else old video).
struct LivePayload {
    uint32_t command = 0;
    Bytes payload;
};
LivePayload encodeLive(const MediaFrame& frame, MediaFormat format, const WireFault& fault = {});

}  // namespace fake_drevik
