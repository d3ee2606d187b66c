// The agent's list of cameras the last LAN factory pass found, read by the
// IoT command hand-over for its factory-test follow-up; the pass writes it.
#pragma once

#include "uauser/localdevs.h"

namespace pellwin::logic {

uauser::LocalDevs& LocalDevices();

}  // namespace pellwin::logic
