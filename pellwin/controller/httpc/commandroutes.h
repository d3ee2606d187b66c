// The HTTP column of the command table: which controller serves a command's
// route.
#pragma once

#include <string_view>

#include "httpserver/controller.h"

namespace pellwin::controller::httpc {

// The HTTP controller of an API command; empty when the command has none in this build.
httpserver::ControllerFactory CommandControllerOf(std::string_view name);

}  // namespace pellwin::controller::httpc
