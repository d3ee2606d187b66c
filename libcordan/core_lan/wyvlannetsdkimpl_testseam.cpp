#include "core_lan/wyvlannetsdkimpl_testseam.h"

#include "core_lan/wyvlannetsdkimpl.h"

WyvRetError WyvLanNetSdkTestSeam::start(const WyvLanTestOptions& options) {
    WyvLanNetSdkImpl* sdk = WyvLanNetSdkImpl::instance();
    if (sdk->isInited()) return AlreadyInited;
    sdk->keepOptions(options.autoSyncTime, options.heartbeatInterval, options.heartbeatTimeoutCount);
    sdk->duplicateInterval_.store(options.duplicateIntervalMs);
    // Stages 1 and 3 of init, with its callbacks and its undo.
    if (WyvLanNetSdkImpl::startDrevik() != Success) return Failed;
    if (WyvLanNetSdkImpl::startTolvan(nullptr, options.tolvanConnections, options.tolvanAutoReconnect ? 1 : 0,
                                      options.tolvanReconnectSeconds) != Success) {
        drevik_release();
        return Failed;
    }
    sdk->setInited(true);
    return Success;
}

void WyvLanNetSdkTestSeam::stop() {
    WyvLanNetSdkImpl* sdk = WyvLanNetSdkImpl::instance();
    if (!sdk->isInited()) return;
    sdk->setInited(false);
    TOLVAN_Release();
    drevik_release();
}
