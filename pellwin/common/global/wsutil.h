// The two ways the agent writes a message to a client's WebSocket.
#pragma once

#include <mutex>
#include <string>

#include "common/global/sessioninfo.h"
#include "common/global/wsmsg.h"

namespace pellwin::global {

// Encodes under the session's lock and queues the frame, so the messages of
// one session keep their order and never interleave. `name` labels the log
// lines: "did: %s, method: %s, func: %s".
Status WebsocketWriteMsg(const std::string& name, const WebsocketConnPtr& conn, const WsMsg& msg, std::mutex& lock);
// The same without the lock and without the start and end lines, for a
// socket no other task writes to.
Status WebsocketWriteMsgWithUnlock(const std::string& name, const WebsocketConnPtr& conn, const WsMsg& msg);

}  // namespace pellwin::global
