/*
 * Holds at most one video decoder, one audio decoder and one audio encoder, and turns failures of
 * the codec layer into false with a log line. Each handle is created, used for any number of
 * frames and destroyed, independently of the other two. The methods take no lock, so the caller
 * must not let a destroy overlap other calls on the same handle.
 */
#include "core_codec/mediacodec.h"

#include <mutex>

#include "core_codec/ffmpegsetup.h"
#include "meltralog.h"

namespace {
const char* const tag = "(mdcdc)";
}

MediaCodec::MediaCodec() {
    // Constructors running at the same time wait here until ffmpeg_init has returned, so no object
    // can create a handle before the set-up is done.
    std::call_once(defaultFfmpegSetup().codecs, [] { ffmpeg_init(); });
}

bool MediaCodec::createVideoDecoder(const vdec_param_s& param) {
    // Overwriting the pointer would lose a handle that is still allocated and registered, so the
    // old one must be destroyed first.
    if (videoDecoder_ != nullptr) {
        MELTRA_WARNING(tag) << "video decoder already exist";
        return false;
    }
    videoDecoder_ = ffmpeg_create_video_decoder(&param);
    if (videoDecoder_ == nullptr) {
        MELTRA_ERROR(tag) << "create video decoder fail";
        return false;
    }
    return true;
}

bool MediaCodec::decodeVideoFrame(const uint8_t* data, int length, int keyFrame, uint64_t pts, yuv_frame_s* yuv,
                                  rgb_frame_s* rgb) {
    if (videoDecoder_ == nullptr) {
        MELTRA_WARNING(tag) << "video decoder is null";
        return false;
    }
    // The decoder also reports failure when it accepted the packet but has no picture yet, so a
    // single false does not prove the stream broken.
    if (ffmpeg_decoder_video_frame(videoDecoder_, data, length, keyFrame, pts, yuv, rgb) != 0) {
        MELTRA_WARNING(tag) << QStringLiteral("video decoder fail (%1:%2)").arg(length).arg(keyFrame);
        return false;
    }
    return true;
}

bool MediaCodec::videoPictureRgb(uint8_t* data, int linesize, int width, int height) {
    if (videoDecoder_ == nullptr) return false;
    // Needs an earlier decodeVideoFrame, whose picture it scales into the caller's buffer of
    // height rows, linesize bytes apart.
    if (ffmpeg_video_picture_rgb(videoDecoder_, data, linesize, width, height) != 0) {
        MELTRA_WARNING(tag) << QStringLiteral("rgb picture fail (%1*%2)").arg(width).arg(height);
        return false;
    }
    return true;
}

// Pictures handed out by decodeVideoFrame point into the handle's memory, so they must no longer
// be used after this call.
void MediaCodec::destroyVideoDecoder() {
    if (videoDecoder_ == nullptr) return;
    if (ffmpeg_destroy_video_decoder(videoDecoder_) != 0) MELTRA_WARNING(tag) << "destroy video decoder fail";
    // Cleared whatever the result, so the handle is not used again and a new decoder can be
    // created.
    videoDecoder_ = nullptr;
}

bool MediaCodec::isVideoDecoderNull() const { return videoDecoder_ == nullptr; }

bool MediaCodec::createAudioDecoder(const adec_param_s& param) {
    if (audioDecoder_ != nullptr) {
        MELTRA_WARNING(tag) << "audio decoder already exist";
        return false;
    }
    audioDecoder_ = ffmpeg_create_audio_decoder(&param);
    if (audioDecoder_ == nullptr) {
        MELTRA_ERROR(tag) << "create audio decoder fail";
        return false;
    }
    return true;
}

bool MediaCodec::decodeAudioFrame(const uint8_t* data, int length, uint64_t pts, audio_frame_s* audio) {
    if (audioDecoder_ == nullptr) {
        MELTRA_WARNING(tag) << "audio decoder is null";
        return false;
    }
    if (ffmpeg_decoder_audio_frame(audioDecoder_, data, length, pts, audio) != 0) {
        MELTRA_WARNING(tag) << QStringLiteral("decode audio frame fail %1").arg(length);
        return false;
    }
    return true;
}

void MediaCodec::destroyAudioDecoder() {
    if (audioDecoder_ == nullptr) return;
    if (ffmpeg_destroy_audio_decoder(audioDecoder_) != 0) MELTRA_WARNING(tag) << "destroy audio decoder fail";
    audioDecoder_ = nullptr;
}

bool MediaCodec::isAudioDecoderNull() const { return audioDecoder_ == nullptr; }

bool MediaCodec::createAudioEncoder(const aenc_param_s& param, unsigned int* blockSize) {
    // A refused call returns before blockSize is passed on, so the caller's value stays as it was.
    if (audioEncoder_ != nullptr) {
        MELTRA_WARNING(tag) << "audio encoder already exist";
        return false;
    }
    audioEncoder_ = ffmpeg_create_audio_encoder(&param, blockSize);
    if (audioEncoder_ == nullptr) {
        MELTRA_ERROR(tag) << "create audio encoder fail";
        return false;
    }
    return true;
}

bool MediaCodec::encodeAudioFrame(const uint8_t* data, int length, uint64_t pts, audio_frame_s* audio) {
    if (audioEncoder_ == nullptr) {
        MELTRA_WARNING(tag) << "audio encoder is null";
        return false;
    }
    if (ffmpeg_encoder_audio_frame(audioEncoder_, data, length, pts, audio) != 0) {
        MELTRA_ERROR(tag) << QStringLiteral("encode audio frame fail %1").arg(length);
        return false;
    }
    return true;
}

void MediaCodec::destroyAudioEncoder() {
    // With no encoder this does nothing, so repeated calls do no harm.
    if (audioEncoder_ == nullptr) return;
    if (ffmpeg_destroy_audio_encoder(audioEncoder_) != 0) MELTRA_WARNING(tag) << "destroy audio encoder fail";
    audioEncoder_ = nullptr;
}
