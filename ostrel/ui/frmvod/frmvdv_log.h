#ifndef FRMVDV_LOG_H
#define FRMVDV_LOG_H

// The playback cell's log lines: category "main", tag "(frmvdv)".

#include <QString>

#include "tarvlog/logger.h"

namespace frmvdv {

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(frmvdv)" << text;
}

inline void warn(const QString &text)
{
    LOG_CWARNING("main").noquote() << "(frmvdv)" << text;
}

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(frmvdv)" << text;
}

}  // namespace frmvdv

#endif  // FRMVDV_LOG_H
