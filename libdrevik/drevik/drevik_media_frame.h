#pragma once
// The camera's media headers in front of live and playback frames, unpacked
// into the frame descriptor the callbacks receive. The descriptor points into
// the payload; nothing is copied. Every declared offset and length is checked
// against the payload, so a descriptor never reaches past it.
#include <cstdint>

#include "drevik/drevik.h"

enum drevik_media_parse_e {
    DREVIK_MEDIA_OK = 0,
    DREVIK_MEDIA_UNKNOWN_TYPE,  // new format, frame type outside 0-2, 4, 5
    DREVIK_MEDIA_EMPTY,         // new format, type 5 without data
    DREVIK_MEDIA_OUT_OF_BOUNDS, // header or frame reaches past the payload
};

enum : uint32_t {
    DREVIK_NEW_MEDIA_HEAD_LEN = 40,
    DREVIK_OLD_VIDEO_HEAD_LEN = 32,
    DREVIK_OLD_AUDIO_HEAD_LEN = 32,
};

// Payload of 0x11011002 (live) and 0x11031006 (playback): a 40-byte header,
// then the frame.
drevik_media_parse_e drevik_parse_new_media(const uint8_t* payload, uint32_t len, mirv_frame_s* frame);
// Payload of 0x10061002: the old video header; the frame at its offset.
drevik_media_parse_e drevik_parse_old_video(const uint8_t* payload, uint32_t len, mirv_frame_s* frame);
// Payload of 0x10081002: the old audio header; the frame at its offset.
drevik_media_parse_e drevik_parse_old_audio(const uint8_t* payload, uint32_t len, mirv_frame_s* frame);
