#ifndef IPCHELPER_LOG_H
#define IPCHELPER_LOG_H

// The device tables' log lines: category "main", warnings tagged "(ihpr)".

#include <QString>

#include "tarvlog/logger.h"

namespace ihpr {

inline void warn(const QString &text)
{
    LOG_CWARNING("main").noquote() << "(ihpr)" << text;
}

inline void devIsNull()
{
    warn(QStringLiteral("dev is null"));
}

inline void notCached(const QString &sn)
{
    warn(QStringLiteral("hash db not contains ") + sn);
}

}  // namespace ihpr

#endif  // IPCHELPER_LOG_H
