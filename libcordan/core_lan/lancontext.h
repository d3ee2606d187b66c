#pragma once
// What a LAN device uses of the runtime it was made in: the LAN front end
// (its initialised flag and options), the alarm timer thread and the thread
// of the follow-ups to the libraries' reports.
#include "core_base/cordan_global.h"

class AlarmTimerThread;
class FollowupThread;
class WyvLanNetSdkImpl;

struct LanContext {
    WyvLanNetSdkImpl* sdk = nullptr;
    AlarmTimerThread* alarms = nullptr;
    FollowupThread* followups = nullptr;
};

// The default runtime's parts, for devices made without a runtime of their
// own; defined with the runtime.
CORDAN_EXPORT LanContext defaultLanContext();
