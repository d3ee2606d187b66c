#ifndef FRMVDWGT_LOG_H
#define FRMVDWGT_LOG_H

// The live cell's log lines: category "main", tag "(frmvdwgt)".

#include <QString>

#include "tarvlog/logger.h"

namespace frmvdwgt {

inline void debug(const QString &text)
{
    LOG_CDEBUG("main").noquote() << "(frmvdwgt)" << text;
}

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(frmvdwgt)" << text;
}

inline void warn(const QString &text)
{
    LOG_CWARNING("main").noquote() << "(frmvdwgt)" << text;
}

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(frmvdwgt)" << text;
}

}  // namespace frmvdwgt

#endif  // FRMVDWGT_LOG_H
