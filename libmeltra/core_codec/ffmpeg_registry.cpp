/*
 * Links new codec handles into the default runtime's set for their kind, giving 0 on success and
 * -1 for a null handle or an already registered context.
 */
#include "core_codec/ffmpeg_registry.h"

#include "core_codec/ffmpeg_log.h"

extern "C" {

// The handle's ctx must be set before this call because it is the key.
int add_video_decoder(vdec_handle_s* handle) {
    if (handle == nullptr) return -1;
    if (videoDecoderRegistry().add(handle)) return 0;
    ffpgLog(Logger::Warning, "decoder %p was existed", static_cast<void*>(handle));
    return -1;
}

int add_audio_decoder(adec_handle_s* handle) {
    if (handle == nullptr) return -1;
    if (audioDecoderRegistry().add(handle)) return 0;
    ffpgLog(Logger::Error, "audio decoder %p was existed", static_cast<void*>(handle));
    return -1;
}

int add_audio_encoder(aenc_handle_s* handle) {
    if (handle == nullptr) return -1;
    if (audioEncoderRegistry().add(handle)) return 0;
    ffpgLog(Logger::Error, "audio encoder %p was existed", static_cast<void*>(handle));
    return -1;
}

}  // extern "C"
