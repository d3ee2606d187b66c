#pragma once
// The registries of live codec handles, one per kind, each a
// uthash set keyed by the handle's codec-context address under its own
// reader-writer lock. The video set is searched by the hardware format
// callback, which FFmpeg runs on the decoding thread.
#include <mutex>
#include <shared_mutex>

#include "core_codec/ffmpeg_handles.h"

template <typename Handle>
class FfmpegRegistry {
public:
    // False when the handle's context is already registered.
    bool add(Handle* handle) {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        Handle* found = nullptr;
        HASH_FIND(hh, head_, &handle->ctx, sizeof handle->ctx, found);
        if (found != nullptr) return false;
        HASH_ADD(hh, head_, ctx, sizeof handle->ctx, handle);
        return true;
    }

    void remove(Handle* handle) {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        Handle* found = nullptr;
        HASH_FIND(hh, head_, &handle->ctx, sizeof handle->ctx, found);
        if (found == handle) HASH_DEL(head_, handle);
    }

    // Runs `use` on the handle of the context under the read lock; its result,
    // or `missing` when no handle has that context.
    template <typename Result, typename Use>
    Result withHandle(const AVCodecContext* ctx, Result missing, Use use) {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        Handle* found = nullptr;
        HASH_FIND(hh, head_, &ctx, sizeof ctx, found);
        return found != nullptr ? use(*found) : missing;
    }

private:
    std::shared_mutex mutex_;
    Handle* head_ = nullptr;
};

// The three of a runtime.
struct FfmpegRegistries {
    FfmpegRegistry<vdec_handle_s> videoDecoders;
    FfmpegRegistry<adec_handle_s> audioDecoders;
    FfmpegRegistry<aenc_handle_s> audioEncoders;
};

// The default runtime's registries (defined with the runtime): the codec
// layer's C calls carry no runtime of their own.
FfmpegRegistries& defaultFfmpegRegistries();

inline FfmpegRegistry<vdec_handle_s>& videoDecoderRegistry() { return defaultFfmpegRegistries().videoDecoders; }
inline FfmpegRegistry<adec_handle_s>& audioDecoderRegistry() { return defaultFfmpegRegistries().audioDecoders; }
inline FfmpegRegistry<aenc_handle_s>& audioEncoderRegistry() { return defaultFfmpegRegistries().audioEncoders; }
