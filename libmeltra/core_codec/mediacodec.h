#pragma once
// The codec owner of one user: at most one video decoder, one audio decoder
// and one audio encoder of the C layer, each call checked and logged. Used by
// one thread, its owner's. There is no destructor of its own: the owner
// calls the destroy methods before deleting it.
#include "core_codec/ffmpeg_codec.h"
#include "meltra_global.h"

class MELTRA_EXPORT MediaCodec {
public:
    MediaCodec();

    bool createVideoDecoder(const vdec_param_s& param);
    bool decodeVideoFrame(const uint8_t* data, int length, int keyFrame, uint64_t pts, yuv_frame_s* yuv,
                          rgb_frame_s* rgb);
    // The last decoded picture as RGB24 of width x height into the caller's buffer.
    bool videoPictureRgb(uint8_t* data, int linesize, int width, int height);
    void destroyVideoDecoder();
    bool isVideoDecoderNull() const;

    bool createAudioDecoder(const adec_param_s& param);
    bool decodeAudioFrame(const uint8_t* data, int length, uint64_t pts, audio_frame_s* audio);
    void destroyAudioDecoder();
    bool isAudioDecoderNull() const;

    // blockSize (may be null) receives the PCM bytes each encode call takes.
    bool createAudioEncoder(const aenc_param_s& param, unsigned int* blockSize);
    bool encodeAudioFrame(const uint8_t* data, int length, uint64_t pts, audio_frame_s* audio);
    void destroyAudioEncoder();

private:
    vdec_handle_s* videoDecoder_ = nullptr;
    adec_handle_s* audioDecoder_ = nullptr;
    aenc_handle_s* audioEncoder_ = nullptr;
};
