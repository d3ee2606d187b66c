// Factory mode's start at the service runner: the LAN search whose passes
// connect, stream and report the cameras found, with the factory live
// stream plugged into those passes.
#pragma once

#include <memory>

#include "uauser/factorytools.h"

namespace pellwin::logic {

// In factory mode the running search, made from the factory settings; none
// otherwise. The runner keeps it for the process's life (Stop ends it).
std::unique_ptr<uauser::FactoryTools> StartFactoryTools();

}  // namespace pellwin::logic
