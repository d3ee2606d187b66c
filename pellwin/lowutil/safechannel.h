// The session's reply table: SafeChannel over text replies (the answers that
// the client sends back over its WebSocket).
#pragma once

#include <string>

#include "cmap/safechannel.h"

namespace pellwin::lowutil {

using SafeChannel = cmap::SafeChannel<std::string>;
using ReplyQueue = SafeChannel::Queue;

}  // namespace pellwin::lowutil
