#pragma once
// Tests only, never included by a library header: starts libdrevik with the
// front end's callbacks and marks the front end initialised, without the
// search libraries and the adapter monitor, so device tests need no network
// namespace. The library is process-wide: one start per test process.
#include "core_base/cordan_global.h"
#include "core_base/devicevaluetypes.h"

struct WyvLanTestOptions {
    bool autoSyncTime = false;
    int heartbeatInterval = 1;      // seconds
    int heartbeatTimeoutCount = 3;
};

class CORDAN_EXPORT WyvLanNetSdkTestSeam {
public:
    // 0; 12 when already started; 1 when drevik_init refuses (logged).
    static WyvRetError start(const WyvLanTestOptions& options = {});
    // Clears the flag and releases libdrevik.
    static void stop();
};
