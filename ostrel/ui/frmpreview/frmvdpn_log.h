#ifndef FRMVDPN_LOG_H
#define FRMVDPN_LOG_H

// The grid panel's log lines: category "main", tag "(frmvdpn)".

#include <QString>

#include "tarvlog/logger.h"

namespace frmvdpn {

inline void debug(const QString &text)
{
    LOG_CDEBUG("main").noquote() << "(frmvdpn)" << text;
}

inline void info(const QString &text)
{
    LOG_CINFO("main").noquote() << "(frmvdpn)" << text;
}

inline void warn(const QString &text)
{
    LOG_CWARNING("main").noquote() << "(frmvdpn)" << text;
}

inline void error(const QString &text)
{
    LOG_CERROR("main").noquote() << "(frmvdpn)" << text;
}

// The logger has no level between error and fatal; a critical line is an
// error line.
inline void critical(const QString &text)
{
    LOG_CERROR("main").noquote() << "(frmvdpn)" << text;
}

}  // namespace frmvdpn

#endif  // FRMVDPN_LOG_H
