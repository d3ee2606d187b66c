#pragma once
// Log lines of the codec layer: category "meltr", tag "(ffpg)", printf-style
// texts with FFmpeg's error codes and their texts.
#include <tarvlog/logger.h>

extern "C" {
#include <libavutil/log.h>
}

// The level FFmpeg's own log runs at, set by both start-ups (the codec
// layer's and the FFmpeg source thread's): its lines may name addresses.
constexpr int kFFmpegLogLevel = AV_LOG_WARNING;

// Writes "(ffpg) <text>" at the level.
void ffpgLog(Logger::LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// FFmpeg's text of an error code; lives until the next call on this thread.
const char* ffpgErrorText(int error);
