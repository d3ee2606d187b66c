#include "core_common/msgpslog.h"

#include <QLoggingCategory>

#include "core_base/cordan_global.h"

namespace msgps {

namespace {
Q_LOGGING_CATEGORY(cordanLog, CORDAN_LOG_CATEGORY)
}  // namespace

void logError(const QString& message) {
    qCCritical(cordanLog).noquote() << "(wyvmsgps)" << message;
}

}  // namespace msgps
