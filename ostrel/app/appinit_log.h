#ifndef APPINIT_LOG_H
#define APPINIT_LOG_H

// The start-up steps' log lines: category "main", tagged "(apiit)".

#include "tarvlog/logger.h"

#define APIIT_INFO() LOG_CINFO("main").noquote() << "(apiit)"
#define APIIT_ERROR() LOG_CERROR("main").noquote() << "(apiit)"

#endif  // APPINIT_LOG_H
