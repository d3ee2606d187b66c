// How the controllers name a connection in their log lines.
#pragma once

#include <string>

#include "qerpc/callbacks.h"

namespace pellwin::ipcuser {

inline std::string ConnText(const qerpc::RPCConnPtr& conn) { return conn ? conn->String() : std::string("<nil>"); }

}  // namespace pellwin::ipcuser
