// The one registry of camera commands for the whole process: every camera
// connection, the connection core's short-lived links and the remote log
// dispatch through it. The API and the broker keep registries of their own.
#pragma once

#include "qerpc/service.h"

namespace pellwin::uauser {

// The connection records first (directory, remote log, NAT, P2P and relay),
// then every camera command in table order with its controller. The LAN and
// remote-connection code later registers its own controllers over the quiet
// ones of the connection records.
void RegisterCameraServices(qerpc::Service& s);

// Made and filled on first use, which start-up makes before any camera
// connection.
qerpc::ServicePtr CameraService();

}  // namespace pellwin::uauser
