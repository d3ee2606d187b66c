// The factory search of factory mode, started by Run.
#pragma once

namespace pellwin::app {

// Starts the search on the factory settings with the service core's two
// device callbacks; it runs until the process ends.
void StartFactory();

}  // namespace pellwin::app
