#pragma once
// The one place where the JSON texts' code writes its log lines, so every
// line carries the tag "(wyvmsgps)".
#include <QString>

namespace msgps {

void logError(const QString& message);

}  // namespace msgps
