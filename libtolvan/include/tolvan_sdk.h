#ifndef TOLVAN_SDK_H
#define TOLVAN_SDK_H
/*
 * Tolvan camera protocol client: the exported C interface.
 * For now only the frame descriptors of the live callbacks, which the device
 * layer converts; valid only during the callback.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One live video frame: the six picture values are the media header's, in
 * order codec, width, height, two further picture fields, frame kind. */
typedef struct tolv_video_frame_s {
    const uint8_t* data;
    uint32_t len;
    uint32_t codec;
    uint32_t width;
    uint32_t height;
    uint32_t param1;
    uint32_t param2;
    uint32_t frame_type;
    uint32_t extra;
    uint64_t timestamp;
} tolv_video_frame_s;

/* One live audio frame. */
typedef struct tolv_audio_frame_s {
    const uint8_t* data;
    uint32_t len;
    uint32_t codec;
    uint32_t sample_rate;
    uint32_t sample_width;
    uint32_t extra;
    uint64_t timestamp;
} tolv_audio_frame_s;

#ifdef __cplusplus
}
#endif
#endif
