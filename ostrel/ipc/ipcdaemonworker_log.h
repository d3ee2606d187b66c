#ifndef IPCDAEMONWORKER_LOG_H
#define IPCDAEMONWORKER_LOG_H

// The command pool's log lines: category "main", tagged "(idmwk)".

#include <QString>

#include "tarvlog/logger.h"

namespace idmwk {

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(idmwk)" << text;
}

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(idmwk)" << text;
}

inline void debug(const QString &text)
{
    LOG_CDEBUG("main").noquote() << "(idmwk)" << text;
}

// A failed device call: the command's text and the device layer's code.
inline int failed(const char *what, int code)
{
    error(QLatin1String(what) + QString::number(code));
    return -1;
}

inline int notFound(const QString &sn)
{
    error(QStringLiteral("not find sn ") + sn);
    return -1;
}

}  // namespace idmwk

#endif  // IPCDAEMONWORKER_LOG_H
