#pragma once
// WyvLanNetSDK: the exported face of a runtime's LAN front end. Each
// operation forwards to its WyvLanNetSdkImpl; sig_deviceSrched reports
// every device found, or found again, on the LAN (on the thread that merged
// the answer, with the search table locked: a receiver on that thread must
// not call back into the front end; receivers elsewhere get a copy through
// their event loops).
#include <QObject>

#include "core_base/cordan_global.h"
#include "core_base/devicerecords.h"
#include "core_base/devicevaluetypes.h"

class WyvLanNetSdkImpl;

class CORDAN_EXPORT WyvLanNetSDK : public QObject {
    Q_OBJECT
public:
    // The default runtime's face.
    static WyvLanNetSDK* Instance();
    explicit WyvLanNetSDK(WyvLanNetSdkImpl& impl);
    ~WyvLanNetSDK() override;

    // name, connections, reconnect, reconnect interval (s), duplicate
    // interval of search answers (ms), time sync after connect, Drevik
    // heartbeat interval (s) and missed beats, search mask (1 UDP and 4 raw
    // search library, 0x8000 ONVIF).
    WyvRetError init(const char* name, int maxConnections, int autoReconnect, int reconnectIntervalSeconds,
                     int duplicateIntervalMs, int autoSyncTime, unsigned heartbeatInterval,
                     unsigned heartbeatTimeoutCount, int searchMask);
    void release();
    bool checkNpcap();
    WyvRetError lanSearchOnce();
    int getMIRVPVersion();

Q_SIGNALS:
    void sig_deviceSrched(const WyvDevSrchUserData& record);

private:
    WyvLanNetSdkImpl& impl_;
};
