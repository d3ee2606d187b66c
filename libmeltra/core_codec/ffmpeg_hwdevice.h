#pragma once
// The Linux layer under the codec layer's hardware choice: the device names
// the client uses map onto FFmpeg's device types here, and hardware pictures
// reach the render children as hw_surface_s records.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

#include "core_videobase/hw_surface.h"

// FFmpeg's device type for a device name: "dxva2", the client's name for
// hardware decoding, is VAAPI here; other names are FFmpeg's own.
// AV_HWDEVICE_TYPE_NONE for a name FFmpeg does not know.
AVHWDeviceType ffmpegHwDeviceType(const char* name);

// Describes a software picture (NV12, YUV420P or its full-range twin) as a
// surface; false for any other layout.
bool ffmpegSurfaceFromFrame(const AVFrame* frame, hw_surface_s* surface);
