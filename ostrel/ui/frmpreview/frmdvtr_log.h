#ifndef FRMDVTR_LOG_H
#define FRMDVTR_LOG_H

// The device tree's log lines: category "main", tag "(frmdvtr)".

#include <QString>

#include "tarvlog/logger.h"

namespace frmdvtr {

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(frmdvtr)" << text;
}

inline void warn(const QString &text)
{
    LOG_CWARNING("main").noquote() << "(frmdvtr)" << text;
}

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(frmdvtr)" << text;
}

}  // namespace frmdvtr

#endif  // FRMDVTR_LOG_H
