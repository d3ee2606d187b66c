#ifndef IPCSEARCHWORKER_LOG_H
#define IPCSEARCHWORKER_LOG_H

// The search worker's log lines: category "main", tag "(ischwk)".

#include <QString>

#include "tarvlog/logger.h"

namespace ischwk {

inline void debug(const QString &text)
{
    LOG_CDEBUG("main").noquote() << "(ischwk)" << text;
}

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(ischwk)" << text;
}

inline void warn(const QString &text)
{
    LOG_CWARNING("main").noquote() << "(ischwk)" << text;
}

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(ischwk)" << text;
}

}  // namespace ischwk

#endif  // IPCSEARCHWORKER_LOG_H
