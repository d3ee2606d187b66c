#include "core_lan/wyvlannetsdk.h"

#include <QMutex>
#include <QMutexLocker>

#include "core_lan/wyvlannetsdkimpl.h"

QScopedPointer<WyvLanNetSDK> WyvLanNetSDK::self;
QMutex WyvLanNetSDK::selfMutex;

WyvLanNetSDK* WyvLanNetSDK::Instance() {
    if (self.isNull()) {
        QMutexLocker lock(&selfMutex);
        if (self.isNull()) self.reset(new WyvLanNetSDK);
    }
    return self.data();
}

// The records' load-time registration is lost when nothing else loads the
// library's object holding it, so the face registers them itself.
WyvLanNetSDK::WyvLanNetSDK() { registerDeviceRecordMetaTypes(); }

WyvLanNetSDK::~WyvLanNetSDK() = default;

WyvRetError WyvLanNetSDK::init(const char* name, int maxConnections, int autoReconnect, int reconnectIntervalSeconds,
                               int duplicateIntervalMs, int autoSyncTime, unsigned heartbeatInterval,
                               unsigned heartbeatTimeoutCount, int searchMask) {
    return WyvLanNetSdkImpl::instance()->init(name, maxConnections, autoReconnect, reconnectIntervalSeconds,
                                              duplicateIntervalMs, autoSyncTime, heartbeatInterval,
                                              heartbeatTimeoutCount, searchMask);
}

void WyvLanNetSDK::release() { WyvLanNetSdkImpl::instance()->release(); }

bool WyvLanNetSDK::checkNpcap() { return WyvLanNetSdkImpl::instance()->checkNpcap(); }

WyvRetError WyvLanNetSDK::lanSearchOnce() { return WyvLanNetSdkImpl::instance()->lanSearchOnce(); }

int WyvLanNetSDK::getMIRVPVersion() { return WyvLanNetSdkImpl::instance()->getMIRVPVersion(); }
