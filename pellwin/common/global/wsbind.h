// Which WebSocket a session's pushes go to. A new socket bound to a session
// takes them over and the session's earlier socket loses its mapping, so
// that socket's end no longer tears the session down.
#pragma once

#include "common/global/sessioninfo.h"

namespace pellwin::global {

// Publishes `conn` as the session's socket and maps its remote address to
// the session, replacing what an earlier socket of that address left.
void BindWebsocket(const SessionInfoPtr& s, const WebsocketConnPtr& conn);
// Whether `conn` is still the socket the session pushes to.
bool IsSessionSocket(const SessionInfo& s, const WebsocketConnPtr& conn);

}  // namespace pellwin::global
