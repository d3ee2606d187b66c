// Constructors of the provider packages by storage type, registered at
// program start. The factory does not consult it.
#pragma once

#include <functional>

#include "oss/core/ossclient.h"

namespace pellwin::oss::core {

using CreateClientFunc = std::function<Result<OssClientPtr>(const Config&)>;

// Returns true so that a package can register from a static initializer.
bool RegisterCreateClientFunc(OssType t, CreateClientFunc fn);
// Empty when none is registered.
CreateClientFunc GetCreateClientFunc(OssType t);

}  // namespace pellwin::oss::core
