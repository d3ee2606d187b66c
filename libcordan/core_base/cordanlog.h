#pragma once
// libcordan writes into the client's log under the category "cordan"; every
// line begins with the tag of its source in parentheses:
//     CORDAN_ERROR("(avpktque)") << "wait sem object err" << rc;
#include <tarvlog/logger.h>

#include "core_base/cordan_global.h"

#define CORDAN_TRACE(tag) LOG_CTRACE(CORDAN_LOG_CATEGORY) << tag
#define CORDAN_DEBUG(tag) LOG_CDEBUG(CORDAN_LOG_CATEGORY) << tag
#define CORDAN_INFO(tag) LOG_CINFO(CORDAN_LOG_CATEGORY) << tag
#define CORDAN_WARNING(tag) LOG_CWARNING(CORDAN_LOG_CATEGORY) << tag
#define CORDAN_ERROR(tag) LOG_CERROR(CORDAN_LOG_CATEGORY) << tag
