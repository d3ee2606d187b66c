#ifndef RCDSCTHR_LOG_H
#define RCDSCTHR_LOG_H

// The recording worker's log lines: category "main", tag "(rcdscthr)".

#include <QString>

#include "tarvlog/logger.h"

namespace rcdscthr {

inline void warn(const QString &text)
{
    LOG_CWARNING("main").noquote() << "(rcdscthr)" << text;
}

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(rcdscthr)" << text;
}

}  // namespace rcdscthr

#endif  // RCDSCTHR_LOG_H
