#include "core_base/devicerecords.h"

#include <mutex>

void registerDeviceRecordMetaTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<WyvDevSrchUserData>("WyvDevSrchUserData");
        qRegisterMetaType<WyvVideoEncPara>("WyvVideoEncPara");
        qRegisterMetaType<WyvAudioEncPara>("WyvAudioEncPara");
        qRegisterMetaType<VodSdp>("VodSdp");
        qRegisterMetaType<VodDaySpan>("VodDaySpan");
        qRegisterMetaType<VodQueryDayResult>("VodQueryDayResult");
        qRegisterMetaType<VodFragment>("VodFragment");
        qRegisterMetaType<QList<VodFragment>>("QList<VodFragment>");
        qRegisterMetaType<VodQueryMonthResult>("VodQueryMonthResult");
        qRegisterMetaType<WyvIPCAlarm>("WyvIPCAlarm");
        qRegisterMetaType<WyvWifiData>("WyvWifiData");
        qRegisterMetaType<Wyv4GSignal>("Wyv4GSignal");
        qRegisterMetaType<WyvStorageDisk>("WyvStorageDisk");
    });
}
