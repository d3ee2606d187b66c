#pragma once
// What a LAN device uses of the runtime it was made in: the LAN front end
// (its initialised flag and options) and the alarm timer thread.
#include "core_base/cordan_global.h"

class AlarmTimerThread;
class WyvLanNetSdkImpl;

struct LanContext {
    WyvLanNetSdkImpl* sdk = nullptr;
    AlarmTimerThread* alarms = nullptr;
};

// The default runtime's parts, for devices made without a runtime of their
// own; defined with the runtime.
CORDAN_EXPORT LanContext defaultLanContext();
