/*
 * Tries once per process to create a VAAPI device, releases it at once and repeats that first
 * answer on later calls.
 */
#include "support/hwdevice.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace meltra_test {

bool vaapiDeviceOpens() {
    static const bool opens = [] {
        AVBufferRef* device = nullptr;
        const bool ok = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) == 0;
        av_buffer_unref(&device);
        return ok;
    }();
    return opens;
}

}  // namespace meltra_test
