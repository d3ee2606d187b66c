#pragma once
// Tests only, never included by a library header: runs init's libdrevik and
// libtolvan stages with the front end's callbacks and marks the front end
// initialised, without the search libraries, the Tolvan LAN service and the
// adapter monitor, so device tests need no network namespace. The libraries
// are process-wide: one start per test process.
#include "core_base/cordan_global.h"
#include "core_base/devicevaluetypes.h"

struct WyvLanTestOptions {
    bool autoSyncTime = false;
    int heartbeatInterval = 1;      // seconds
    int heartbeatTimeoutCount = 3;
    int duplicateIntervalMs = 5;  // of search answers
    // TOLVAN_Init: connection records made up front, reconnect, its interval.
    int tolvanConnections = 128;
    bool tolvanAutoReconnect = true;
    int tolvanReconnectSeconds = 10;
};

class CORDAN_EXPORT WyvLanNetSdkTestSeam {
public:
    // 0; 12 when already started; 1 when drevik_init or TOLVAN_Init refuses
    // (logged; nothing stays started).
    static WyvRetError start(const WyvLanTestOptions& options = {});
    // Clears the flag and releases libtolvan and libdrevik.
    static void stop();
};
