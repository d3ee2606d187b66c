// A build without HTTP command controllers: no command has a route.
#include "controller/httpc/commandroutes.h"

namespace pellwin::controller::httpc {

httpserver::ControllerFactory CommandControllerOf(std::string_view) { return {}; }

}  // namespace pellwin::controller::httpc
