#ifndef FRMVOD_LOG_H
#define FRMVOD_LOG_H

// The playback page's log lines: category "main", tag "(frmvod)".

#include <QString>

#include "tarvlog/logger.h"

namespace frmvod {

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(frmvod)" << text;
}

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(frmvod)" << text;
}

}  // namespace frmvod

#endif  // FRMVOD_LOG_H
