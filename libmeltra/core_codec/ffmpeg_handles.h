#pragma once
// The codec layer's handles: plain records allocated zeroed, each linked into
// its kind's registry by the address of its FFmpeg codec context.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

#include <uthash.h>

#include "core_codec/ffmpeg_codec.h"
#include "core_codec/ffmpeg_picture.h"
#include "core_videobase/hw_surface.h"

struct vdec_handle_s {
    int codec;
    AVCodecContext* ctx;       // registry key
    AVFrame* frame;            // software pictures, and the target of downloads
    AVFrame* hwFrame;          // hardware pictures; only with a device attached
    int hwPixFmt;              // the hardware format chosen at creation, or -1
    AVPacket* packet;          // the one packet every decode call sends
    FfmpegPicture rgb;         // RGB24 copy and its scaler
    FfmpegSizedRgb rgbSized;   // RGB24 pictures of the callers' sizes
    FfmpegPicture surfaceCopy; // YUV420P copy for surfaces of other layouts
    hw_surface_s surface;      // what a hardware decode hands out
    UT_hash_handle hh;
};

// Audio decoders and encoders share one shape.
struct ffmpeg_audio_handle {
    int codec;
    int channels;
    AVSampleFormat format;   // always signed 16-bit interleaved
    int sampleRate;
    int bytesPerSample;
    AVCodecContext* ctx;     // registry key
    SwrContext* swr;
    AVFrame* frame;          // decoded samples, or the encoder's input block
    AVPacket* packet;
    uint8_t* out;            // output buffer, grown on demand
    int outCapacity;         // bytes
    int blockSize;           // encoders: PCM bytes per call
    UT_hash_handle hh;
};

struct adec_handle_s : ffmpeg_audio_handle {};
struct aenc_handle_s : ffmpeg_audio_handle {};
