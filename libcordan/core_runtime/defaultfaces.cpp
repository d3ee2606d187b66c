// The process-wide faces of the library: each is the default runtime's part.
#include "core_base/devicefilestore.h"
#include "core_base/wyvtickcount.h"
#include "core_lan/alarmtimerthread.h"
#include "core_lan/wyvlannetsdk.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvwebsocket.h"
#include "core_cloud/web/httphelper.h"
#include "core_netmon/networkmonitorhandler.h"
#include "core_runtime/cordanruntime.h"
#include "core_runtime/runtimeservices.h"
#include "onvif/onvifmanager.h"
#include "onvif/onvifthread.h"

WyvLanNetSDK* WyvLanNetSDK::Instance() { return &CordanRuntime::defaultRuntime().lanFace(); }

WyvLanNetSdkImpl* WyvLanNetSdkImpl::instance() { return &CordanRuntime::defaultRuntime().lanSdk(); }

AlarmTimerThread& AlarmTimerThread::instance() { return CordanRuntime::defaultRuntime().alarmTimers(); }

LanContext defaultLanContext() { return CordanRuntime::defaultRuntime().lanContext(); }

WyvTickSource& defaultTickSource() { return CordanRuntime::defaultRuntime().tick(); }

DeviceFileStore& defaultDeviceFileStore() { return CordanRuntime::defaultRuntime().deviceFiles(); }

HttpHelper* HttpHelper::Instance() { return &CordanRuntime::defaultRuntime().services().httpHelper(); }

QorvWebSocket* QorvWebSocket::Instance() { return &CordanRuntime::defaultRuntime().services().webSocket(); }

QorvNetSDK* QorvNetSDK::Instance() { return &CordanRuntime::defaultRuntime().services().qorvSdk(); }

OnvifThread* OnvifThread::Instance() { return &CordanRuntime::defaultRuntime().services().onvifThread(); }

OnvifManager* OnvifManager::Instance() { return &CordanRuntime::defaultRuntime().services().onvifManager(); }

NetworkMonitorHandler* NetworkMonitorHandler::Instance() {
    return &CordanRuntime::defaultRuntime().services().networkMonitor();
}
