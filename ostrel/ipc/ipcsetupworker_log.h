#ifndef IPCSETUPWORKER_LOG_H
#define IPCSETUPWORKER_LOG_H

// The setup worker's log lines: category "main", tagged "(istuwk)".

#include <QString>

#include "tarvlog/logger.h"

namespace istuwk {

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(istuwk)" << text;
}

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(istuwk)" << text;
}

// A device operation's failure: the command's text, then the result number.
inline void failed(const char *what, int result)
{
    error(QString::fromLatin1(what) + QString::number(result));
}

inline void notFound(const QString &sn)
{
    error(QStringLiteral("%1 not find").arg(sn));
}

}  // namespace istuwk

#endif  // IPCSETUPWORKER_LOG_H
