#pragma once
// How a parser ends on a reason: one error line "throw <reason>", result -1.
#include "core_common/msgpslog.h"

namespace msgps {

inline int fail(int reason) {
    logError(QStringLiteral("throw %1").arg(reason));
    return -1;
}

}  // namespace msgps
