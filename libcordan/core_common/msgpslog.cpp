#include "core_common/msgpslog.h"

#include "core_base/cordanlog.h"

namespace msgps {

void logError(const QString& message) {
    CORDAN_ERROR("(wyvmsgps)") << message;
}

}  // namespace msgps
