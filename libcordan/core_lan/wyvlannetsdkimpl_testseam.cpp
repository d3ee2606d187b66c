#include "core_lan/wyvlannetsdkimpl_testseam.h"

#include "core_base/cordanlog.h"
#include "core_lan/wyvlannetsdkimpl.h"

WyvRetError WyvLanNetSdkTestSeam::start(const WyvLanTestOptions& options) {
    WyvLanNetSdkImpl* sdk = WyvLanNetSdkImpl::instance();
    if (sdk->isInited()) return AlreadyInited;
    sdk->keepOptions(options.autoSyncTime, options.heartbeatInterval, options.heartbeatTimeoutCount);
    const drevik_init_param_s param = WyvLanNetSdkImpl::drevikInitParam();
    int rc = drevik_init(&param);
    if (rc != MIRV_RET_SUCCESS) {
        CORDAN_ERROR("(tltsdkipl)") << QString("dk net init err %1").arg(rc);
        return Failed;
    }
    rc = WyvLanNetSdkImpl::tolvanInit(nullptr, options.tolvanConnections, options.tolvanAutoReconnect ? 1 : 0,
                                      options.tolvanReconnectSeconds);
    if (rc != TOLVAN_OK) {
        CORDAN_ERROR("(tltsdkipl)") << QString("tl net init err %1").arg(rc);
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
