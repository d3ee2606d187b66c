#include "drevik/drevik_media_frame.h"

#include <cstring>

namespace {

// The wire is little-endian, as is every host this builds for (see the
// message header).
template <typename T>
T read_le(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool fits(uint32_t payload_len, uint64_t offset, uint64_t data_len) { return offset + data_len <= payload_len; }

enum : uint32_t { kAudio = 4, kData = 5 };

uint16_t channels_or_one(uint16_t count) { return count == 0 ? 1 : count; }

// The start of an old-format descriptor: the frame at `offset` of the payload.
drevik_media_parse_e place_old_frame(const uint8_t* payload, uint32_t len, uint32_t offset, uint32_t data_len,
                                     uint32_t type, mirv_frame_s* frame) {
    if (!fits(len, offset, data_len)) return DREVIK_MEDIA_OUT_OF_BOUNDS;
    *frame = mirv_frame_s{};
    frame->frame_type = type;
    frame->data_len = data_len;
    frame->data = payload + offset;
    frame->timestamp = read_le<uint64_t>(payload + 24);
    return DREVIK_MEDIA_OK;
}

}  // namespace

drevik_media_parse_e drevik_parse_new_media(const uint8_t* payload, uint32_t len, mirv_frame_s* frame) {
    if (payload == nullptr || len < DREVIK_NEW_MEDIA_HEAD_LEN) return DREVIK_MEDIA_OUT_OF_BOUNDS;
    const uint32_t type = payload[1];
    const uint32_t data_len = read_le<uint32_t>(payload + 4);
    if (type > kData || type == 3) return DREVIK_MEDIA_UNKNOWN_TYPE;
    if (type == kData && data_len == 0) return DREVIK_MEDIA_EMPTY;
    if (!fits(len, DREVIK_NEW_MEDIA_HEAD_LEN, data_len)) return DREVIK_MEDIA_OUT_OF_BOUNDS;
    *frame = mirv_frame_s{};
    frame->frame_type = type;
    frame->data_len = data_len;
    frame->data = payload + DREVIK_NEW_MEDIA_HEAD_LEN;
    if (type == kData) return DREVIK_MEDIA_OK;
    frame->timestamp = read_le<uint64_t>(payload + 8);
    frame->codec = read_le<uint16_t>(payload + 16);
    if (type == kAudio) {
        frame->audio.channel_count = channels_or_one(read_le<uint16_t>(payload + 18));
        frame->audio.sample_rate = read_le<uint32_t>(payload + 20);
        frame->audio.sample_width = read_le<uint32_t>(payload + 24);
    } else {
        frame->video.width = read_le<uint16_t>(payload + 18);
        frame->video.height = read_le<uint16_t>(payload + 20);
        frame->video.pic_c = read_le<uint16_t>(payload + 22);
        frame->video.pic_d = read_le<uint16_t>(payload + 24);
        frame->video.pic_e = read_le<uint16_t>(payload + 26);
    }
    return DREVIK_MEDIA_OK;
}

drevik_media_parse_e drevik_parse_old_video(const uint8_t* payload, uint32_t len, mirv_frame_s* frame) {
    if (payload == nullptr || len < DREVIK_OLD_VIDEO_HEAD_LEN) return DREVIK_MEDIA_OUT_OF_BOUNDS;
    const drevik_media_parse_e placed = place_old_frame(payload, len, read_le<uint32_t>(payload + 0),
                                                        read_le<uint32_t>(payload + 16),
                                                        read_le<uint16_t>(payload + 14), frame);
    if (placed != DREVIK_MEDIA_OK) return placed;
    frame->codec = read_le<uint16_t>(payload + 4);
    frame->video.width = read_le<uint16_t>(payload + 6);
    frame->video.height = read_le<uint16_t>(payload + 8);
    frame->video.pic_d = read_le<uint16_t>(payload + 10);
    frame->video.pic_c = read_le<uint16_t>(payload + 12);
    frame->video.pic_e = payload[20];
    return DREVIK_MEDIA_OK;
}

drevik_media_parse_e drevik_parse_old_audio(const uint8_t* payload, uint32_t len, mirv_frame_s* frame) {
    if (payload == nullptr || len < DREVIK_OLD_AUDIO_HEAD_LEN) return DREVIK_MEDIA_OUT_OF_BOUNDS;
    const drevik_media_parse_e placed = place_old_frame(payload, len, read_le<uint16_t>(payload + 0),
                                                        read_le<uint32_t>(payload + 16), kAudio, frame);
    if (placed != DREVIK_MEDIA_OK) return placed;
    frame->codec = static_cast<uint16_t>(read_le<uint32_t>(payload + 4));
    frame->audio.channel_count = channels_or_one(payload[2]);
    frame->audio.sample_rate = read_le<uint32_t>(payload + 8);
    frame->audio.sample_width = read_le<uint32_t>(payload + 12);
    return DREVIK_MEDIA_OK;
}
