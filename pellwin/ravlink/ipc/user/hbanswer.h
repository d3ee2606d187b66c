// The acting controllers of the keep-alive commands on a camera connection:
// a camera's heartbeat is answered at once with our clock, its session
// start with its own flag. They replace the quiet ones once a camera
// connection is set up.
#pragma once

#include "ravlink/ravlinkp2p/ConnHB.qerpc.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"

namespace pellwin::ipcuser {

// The signal strength a heartbeat answer reports; the agent has no radio.
inline constexpr int32_t kAgentWifiDbm = -30;

ConnHB::RpcerPtr NewConnHBAnswerer();
SyncConn::RpcerPtr NewSyncConnAnswerer();

}  // namespace pellwin::ipcuser
