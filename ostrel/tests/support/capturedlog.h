#ifndef CAPTUREDLOG_H
#define CAPTUREDLOG_H

// The lines of the process-wide log, kept from the first call on for the
// rest of the test program (the logger owns the appender).

#include "tarvlog/captureappender.h"

inline CaptureAppender *capturedLog()
{
    static CaptureAppender *appender = [] {
        auto *a = new CaptureAppender;
        cuteLoggerInstance()->registerAppender(a);
        return a;
    }();
    return appender;
}

#endif  // CAPTUREDLOG_H
