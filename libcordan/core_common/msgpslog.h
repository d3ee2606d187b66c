#pragma once
// The one place where the JSON texts' code writes its log lines, so the
// lines carry the tag "(wyvmsgps)" and a change of logging backend is one
// edit in msgpslog.cpp.
#include <QString>

namespace msgps {

void logError(const QString& message);

}  // namespace msgps
