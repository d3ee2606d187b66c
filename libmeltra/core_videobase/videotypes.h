#pragma once
// Values shared by the video source threads and the video widgets.
#include <QMetaType>
#include <QString>

#include "recorderstate.h"

// How decoded pictures reach a widget; a source thread emits the matching
// frame signal.
enum VideoMode {
    VIDEO_NONE = 0,     // no picture
    VIDEO_PAINTER = 1,  // a QImage per frame, painted by the widget
    VIDEO_OPENGL = 2,   // planar YUV 4:2:0 or NV12 planes
    VIDEO_D3D9 = 3,     // Direct3D 9 surfaces
    VIDEO_D3D11 = 4,    // Direct3D 11 texture slices
};

// Scaling quality of the FFmpeg source thread; any other value counts as 0.
enum DecodeType {
    DECODE_FAST_BILINEAR = 0,
    DECODE_BICUBIC = 1,
    DECODE_BILINEAR = 2,
};

// Stored for callers only; nothing in the library reads it.
enum VideoCore {
    VIDEOCORE_FFMPEG = 0,
};

// The decoding record a video widget keeps and hands to its thread.
struct VideoPara {
    int reserved = 0;                          // carried unchanged, read by nothing
    QString hardware = QStringLiteral("none");  // "none" software, "dxva2" hardware
    int readTimeout = 500;                     // ms
    int connectTimeout = 500;                  // ms
};

// Plane and surface pointers of the frame signals.
Q_DECLARE_METATYPE(quint8*)
Q_DECLARE_METATYPE(VideoMode)
Q_DECLARE_METATYPE(VideoPara)
