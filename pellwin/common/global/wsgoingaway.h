// The end of every session's WebSocket when the agent stops: each client
// gets what was queued for it and a close frame with the code, so it learns
// the agent went away rather than seeing the connection drop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace pellwin::global {

// Closes the WebSocket of every session in the cache with `code` after its
// queued frames, and waits until all are closed or `within` has passed.
// Returns how many sockets were closed within the bound.
size_t CloseSessionWebsockets(uint16_t code, std::chrono::milliseconds within);

}  // namespace pellwin::global
