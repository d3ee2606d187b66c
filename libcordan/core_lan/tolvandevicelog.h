#pragma once
// What the source files of TolvanDeviceImpl share: the log tag, and the
// states a connection may be (re)opened from ({0, 7, 14, 15, 17}).
#include "core_base/devicevaluetypes.h"

namespace tolvandevicelog {
constexpr const char* kTag = "(tldvipl)";
bool openable(WyvChannelStatus status);
}  // namespace tolvandevicelog
