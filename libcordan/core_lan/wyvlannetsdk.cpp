#include "core_lan/wyvlannetsdk.h"

#include "core_lan/wyvlannetsdkimpl.h"

// The records' load-time registration is lost when nothing else loads the
// library's object holding it, so the face registers them itself.
WyvLanNetSDK::WyvLanNetSDK(WyvLanNetSdkImpl& impl) : impl_(impl) { registerDeviceRecordMetaTypes(); }

WyvLanNetSDK::~WyvLanNetSDK() = default;

WyvRetError WyvLanNetSDK::init(const char* name, int maxConnections, int autoReconnect, int reconnectIntervalSeconds,
                               int duplicateIntervalMs, int autoSyncTime, unsigned heartbeatInterval,
                               unsigned heartbeatTimeoutCount, int searchMask) {
    return impl_.init(name, maxConnections, autoReconnect, reconnectIntervalSeconds, duplicateIntervalMs, autoSyncTime,
                      heartbeatInterval, heartbeatTimeoutCount, searchMask);
}

void WyvLanNetSDK::release() { impl_.release(); }

bool WyvLanNetSDK::checkNpcap() { return impl_.checkNpcap(); }

WyvRetError WyvLanNetSDK::lanSearchOnce() { return impl_.lanSearchOnce(); }

int WyvLanNetSDK::getMIRVPVersion() { return impl_.getMIRVPVersion(); }
