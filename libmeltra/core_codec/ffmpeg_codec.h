#pragma once
/* The codec layer's plain C interface over FFmpeg: video decoders (H.264,
 * H.265, in software or on a hardware device), G.711 audio decoders and
 * G.711 audio encoders for talk. Every function returns 0 on success and -1
 * on failure; a failed creation returns null. Handles are used by one thread
 * each. Pointers in the output records point into buffers the handle owns:
 * they stay valid until the next call on the same handle or its destruction.
 */
#include <stdint.h>

#include "meltra_global.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codec numbers: video 1 H.264, 2 H.265; audio 33 G.711 A-law, 34 G.711 mu-law. */
enum { FFMPEG_CODEC_H264 = 1, FFMPEG_CODEC_H265 = 2, FFMPEG_CODEC_G711A = 33, FFMPEG_CODEC_G711U = 34 };

typedef struct vdec_param_s {
    int codec;
    int width;  /* logged only */
    int height; /* logged only */
    /* "none" or empty for software, else a hardware device name ("dxva2"). */
    char hardware[32];
} vdec_param_s;

typedef struct adec_param_s {
    int codec;
    int sample_rate;
    int bits_per_sample; /* logged only */
    int channels;
} adec_param_s;

typedef adec_param_s aenc_param_s;

/* One decoded picture. Software decoders: the three planes with the strides
 * of planes 0 and 1 (plane 2 shares the stride of plane 1). Decoders asked
 * for hardware: data[0] points to a hw_surface_s of the handle, the other
 * pointers and both strides are 0. */
typedef struct yuv_frame_s {
    uint8_t* data[3];
    int width;
    int height;
    int linesize0;
    int linesize1;
    uint64_t pts;
} yuv_frame_s;

/* One picture as packed RGB24. */
typedef struct rgb_frame_s {
    uint8_t* data;
    int width;
    int height;
    int linesize;
    uint64_t pts;
} rgb_frame_s;

/* One block of 16-bit interleaved samples, or one encoded G.711 packet. */
typedef struct audio_frame_s {
    uint8_t* data;
    uint32_t size;
    uint64_t pts;
} audio_frame_s;

typedef struct vdec_handle_s vdec_handle_s;
typedef struct adec_handle_s adec_handle_s;
typedef struct aenc_handle_s aenc_handle_s;

/* Sets FFmpeg's log level to warning; 0. */
MELTRA_EXPORT int ffmpeg_init(void);

MELTRA_EXPORT vdec_handle_s* ffmpeg_create_video_decoder(const vdec_param_s* param);
/* 0 when the packet produced a picture; yuv and rgb may be null (no RGB conversion then). */
MELTRA_EXPORT int ffmpeg_decoder_video_frame(vdec_handle_s* handle, const uint8_t* data, int length, int key_frame,
                                             uint64_t pts, yuv_frame_s* yuv, rgb_frame_s* rgb);
/* Converts the picture of the last successful decode call into the caller's
 * RGB24 buffer of width x height, scaled when that is not the picture's size,
 * with rows of linesize bytes; 0, or -1 (no picture yet, a bad size). The
 * converter's vector stores may pass a row's last pixel: the buffer needs
 * FFMPEG_RGB_TAIL bytes after the last row's. */
enum { FFMPEG_RGB_TAIL = 128 };
MELTRA_EXPORT int ffmpeg_video_picture_rgb(vdec_handle_s* handle, uint8_t* data, int linesize, int width, int height);
MELTRA_EXPORT int ffmpeg_destroy_video_decoder(vdec_handle_s* handle);

MELTRA_EXPORT adec_handle_s* ffmpeg_create_audio_decoder(const adec_param_s* param);
MELTRA_EXPORT int ffmpeg_decoder_audio_frame(adec_handle_s* handle, const uint8_t* data, int length, uint64_t pts,
                                             audio_frame_s* audio);
MELTRA_EXPORT int ffmpeg_destroy_audio_decoder(adec_handle_s* handle);

/* block_size (may be null) receives the PCM bytes each encode call takes. */
MELTRA_EXPORT aenc_handle_s* ffmpeg_create_audio_encoder(const aenc_param_s* param, unsigned int* block_size);
MELTRA_EXPORT int ffmpeg_encoder_audio_frame(aenc_handle_s* handle, const uint8_t* data, int length, uint64_t pts,
                                             audio_frame_s* audio);
MELTRA_EXPORT int ffmpeg_destroy_audio_encoder(aenc_handle_s* handle);

/* Registries of live handles, keyed by their FFmpeg codec context: 0, or -1
 * when the context is already registered. */
MELTRA_EXPORT int add_video_decoder(vdec_handle_s* handle);
MELTRA_EXPORT int add_audio_decoder(adec_handle_s* handle);
MELTRA_EXPORT int add_audio_encoder(aenc_handle_s* handle);

#ifdef __cplusplus
}
#endif
