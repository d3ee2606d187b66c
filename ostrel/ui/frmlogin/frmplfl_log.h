#ifndef FRMPLFL_LOG_H
#define FRMPLFL_LOG_H

// The platform login's log lines: category "main", tag "(frmplfl)". Accounts
// and passwords never reach them.

#include <QString>

#include "tarvlog/logger.h"

namespace frmplfl {

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(frmplfl)" << text;
}

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(frmplfl)" << text;
}

}  // namespace frmplfl

#endif  // FRMPLFL_LOG_H
