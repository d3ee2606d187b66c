#include "core_codec/ffmpeg_log.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cstdarg>

#include "meltralog.h"

void ffpgLog(Logger::LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    cuteLoggerInstance()->write(level, __FILE__, __LINE__, Q_FUNC_INFO, MELTRA_LOG_CATEGORY,
                                QStringLiteral("(ffpg) ") + text);
}

const char* ffpgErrorText(int error) {
    thread_local char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(error, text, sizeof text);
    return text;
}
