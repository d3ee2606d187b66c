#pragma once
// Log lines of the codec layer: category "meltr", tag "(ffpg)", printf-style
// texts with FFmpeg's error codes and their texts.
#include <tarvlog/logger.h>

// Writes "(ffpg) <text>" at the level.
void ffpgLog(Logger::LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// FFmpeg's text of an error code; lives until the next call on this thread.
const char* ffpgErrorText(int error);
