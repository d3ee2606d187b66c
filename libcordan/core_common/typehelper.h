#pragma once
// Conversions from the camera libraries' numbering and frame descriptors to
// the device interface's value types and frame records. Pure functions; the
// frame conversions copy no frame bytes, so the result points at the
// library's data and is valid only during the library's callback.
#include <cstdint>

#include <drevik/drevik.h>
#include <tolvan_sdk.h>

#include "core_base/cordan_global.h"
#include "core_base/devicevaluetypes.h"
#include "core_base/wyvframeheader.h"

class CORDAN_EXPORT TypeHelper {
public:
    // Connection state of the Tolvan library; an unknown state gives
    // UnknownStatus and a warning.
    static void transform(const int& state, WyvChannelStatus& status);
    // Result or status code of the Drevik library; the same for unknown codes.
    static void transformV2(const mirv_ret_code_e& code, WyvChannelStatus& status);

    // The libraries' PTZ codes; a command they do not have leaves `code` as
    // the caller set it.
    static void toTolvanPtzCommand(WyvPtzCommand command, uint32_t& code);
    static void toDrevikPtzCommand(WyvPtzCommand command, uint32_t& code);

    static void toVideoFrame(const tolv_video_frame_s& in, WyvVideoFrame& out);
    static void toAudioFrame(const tolv_audio_frame_s& in, WyvAudioFrame& out);
    static void toVideoFrame(const mirv_frame_s& in, WyvVideoFrame& out);
    static void toAudioFrame(const mirv_frame_s& in, WyvAudioFrame& out);
};
