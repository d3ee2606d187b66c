// The controllers of the four directory commands on the agent's main
// registry. The agent's own queries get their answers straight back through
// QECall; these see only answers nobody waits for, and log a refusal.
#pragma once

#include "qerpc/service.h"

namespace pellwin::glbs {

void RegisterDirectoryControllers(qerpc::Service& s);

}  // namespace pellwin::glbs
