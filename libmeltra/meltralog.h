#pragma once
// libmeltra writes into the client's log under the category "meltr"; every
// line begins with the tag of its source in parentheses:
//     MELTRA_WARNING("(absvthr)") << QString("%1 --> is null").arg(name);
// A few input checks go to Qt's critical message channel instead (qCritical).
#include <tarvlog/logger.h>

#include "meltra_global.h"

#define MELTRA_TRACE(tag) LOG_CTRACE(MELTRA_LOG_CATEGORY) << tag
#define MELTRA_DEBUG(tag) LOG_CDEBUG(MELTRA_LOG_CATEGORY) << tag
#define MELTRA_INFO(tag) LOG_CINFO(MELTRA_LOG_CATEGORY) << tag
#define MELTRA_WARNING(tag) LOG_CWARNING(MELTRA_LOG_CATEGORY) << tag
#define MELTRA_ERROR(tag) LOG_CERROR(MELTRA_LOG_CATEGORY) << tag
#define MELTRA_FATAL(tag) LOG_CFATAL(MELTRA_LOG_CATEGORY) << tag
