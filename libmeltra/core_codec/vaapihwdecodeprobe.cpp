/*
 * Tests a list of picture sizes against what the VAAPI device can decode and reports the matches
 * through a callback. Both public entries run one routine and differ in the log level used when
 * the device cannot be created. That routine opens the device, reads its profiles, filters them by
 * codec text and full decode support, and gives those that remain a temporary config whose limits
 * are compared with the sizes. The display is borrowed from the device context, so every query has
 * to finish before the device reference is dropped.
 */
#include "core_codec/vaapihwdecodeprobe.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/hwcontext_vaapi.h>
#include <libavutil/mem.h>
}

#include <va/va.h>

#include <vector>

#include "meltralog.h"

namespace {

const char* const tag = "(hwdslt)";

// The decoding profiles that count, and the codec text each records under.
const char* codecTextOf(VAProfile profile) {
    // Several profiles share one text, so a caller can receive the same codec and size more than
    // once, for example from both H264 Main and H264 High.
    switch (profile) {
    case VAProfileH264ConstrainedBaseline:
    case VAProfileH264Main:
    case VAProfileH264High:
    case VAProfileH264MultiviewHigh:
    case VAProfileH264StereoHigh:
        return "H264";
    case VAProfileHEVCMain:
    case VAProfileHEVCMain10:
        return "H265";
    default:
        return nullptr;
    }
}

bool hasFullDecode(VADisplay display, VAProfile profile) {
    // The query is not told the array's capacity, so the array must have room for the driver's
    // maximum; count then tells how many entries were filled in.
    std::vector<VAEntrypoint> entrypoints(static_cast<size_t>(vaMaxNumEntrypoints(display)));
    int count = 0;
    if (vaQueryConfigEntrypoints(display, profile, entrypoints.data(), &count) != VA_STATUS_SUCCESS) return false;
    for (int i = 0; i < count; ++i)
        if (entrypoints[static_cast<size_t>(i)] == VAEntrypointVLD) return true;
    return false;
}

// Reports the sizes within the device's frame constraints for the profile.
void probeProfile(AVBufferRef* device, VADisplay display, VAProfile profile, const QString& codec,
                  const QList<QSize>& sizes, const HwDecodeProbe::Found& found) {
    VAConfigID config = VA_INVALID_ID;
    if (vaCreateConfig(display, profile, VAEntrypointVLD, nullptr, 0, &config) != VA_STATUS_SUCCESS) return;
    auto* hwConfig = static_cast<AVVAAPIHWConfig*>(av_hwdevice_hwconfig_alloc(device));
    if (hwConfig != nullptr) {
        // The limits depend on the config, so its id must be set before the constraints are
        // requested.
        hwConfig->config_id = config;
        AVHWFramesConstraints* limits = av_hwdevice_get_hwframe_constraints(device, hwConfig);
        if (limits != nullptr) {
            for (const QSize& s : sizes) {
                if (s.width() >= limits->min_width && s.width() <= limits->max_width &&
                    s.height() >= limits->min_height && s.height() <= limits->max_height)
                    found(codec, s);
            }
            av_hwframe_constraints_free(&limits);
        }
        av_free(hwConfig);
    }
    // Freeing the hwConfig structure does not release the driver's config, which needs this call
    // of its own on both the null and the normal path.
    vaDestroyConfig(display, config);
}

}  // namespace

bool VaapiHwDecodeProbe::probe(const QList<QSize>& sizes, const Found& found) {
    return probeDevice(sizes, found, false);
}

bool VaapiHwDecodeProbe::survey(const QList<QSize>& sizes, const Found& found) {
    return probeDevice(sizes, found, true);
}

bool VaapiHwDecodeProbe::probeDevice(const QList<QSize>& sizes, const Found& found, bool survey) {
    AVBufferRef* device = nullptr;
    const int r = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
    if (r < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(r, text, sizeof text);
        const QString line = QStringLiteral("Failed to create VAAPI device. %1 (%2)").arg(r).arg(text);
        if (survey)
            MELTRA_INFO(tag) << line;
        else
            MELTRA_ERROR(tag) << line;
        return false;
    }
    auto* hw = reinterpret_cast<AVHWDeviceContext*>(device->data);
    VADisplay display = static_cast<AVVAAPIDeviceContext*>(hw->hwctx)->display;
    std::vector<VAProfile> profiles(static_cast<size_t>(vaMaxNumProfiles(display)));
    int count = 0;
    if (vaQueryConfigProfiles(display, profiles.data(), &count) != VA_STATUS_SUCCESS) {
        MELTRA_ERROR(tag) << "VAAPI device failed to get decoder profiles";
        av_buffer_unref(&device);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const VAProfile profile = profiles[static_cast<size_t>(i)];
        const char* codec = codecTextOf(profile);
        if (codec != nullptr && hasFullDecode(display, profile))
            probeProfile(device, display, profile, QString::fromLatin1(codec), sizes, found);
    }
    av_buffer_unref(&device);
    // True means the profiles were read, even if no size was reported.
    return true;
}
