// The start of the agent's live server: RTMP in, HTTP-FLV and HTTPS-FLV
// out, with the agent's publish hooks and its admission of publishers.
#pragma once

#include <memory>

#include "baselib/common/result.h"
#include "qorvrtsp/qorvlivesrv/server.h"

namespace pellwin::app {

// Idle live sessions: checked every second, closed 3 s after their last
// update while nobody watches.
inline constexpr std::chrono::milliseconds kLiveIdleCycle{1000};
inline constexpr std::chrono::milliseconds kLiveIdleLife{3000};

// Makes the process's live server from the private settings, hands its
// sessions and RTMP address to the service core, starts its idle check and
// its run loop on a thread it owns, and turns both heartbeat debug switches off. The
// error when the server cannot be made; a run loop that ends (a port that
// cannot be bound) is logged and the agent goes on.
Status startFlv();

// Stops the live server and joins its run loop; nothing before startFlv.
void StopFlv();

// The process's live server; null before startFlv succeeded.
std::shared_ptr<qorvlivesrv::Server> LiveServer();

}  // namespace pellwin::app
