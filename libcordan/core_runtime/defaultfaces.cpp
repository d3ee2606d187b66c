// The process-wide faces of the library: each is the default runtime's part.
#include "core_base/devicefilestore.h"
#include "core_base/wyvtickcount.h"
#include "core_lan/alarmtimerthread.h"
#include "core_lan/wyvlannetsdk.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_runtime/cordanruntime.h"

WyvLanNetSDK* WyvLanNetSDK::Instance() { return &CordanRuntime::defaultRuntime().lanFace(); }

WyvLanNetSdkImpl* WyvLanNetSdkImpl::instance() { return &CordanRuntime::defaultRuntime().lanSdk(); }

AlarmTimerThread& AlarmTimerThread::instance() { return CordanRuntime::defaultRuntime().alarmTimers(); }

LanContext defaultLanContext() { return CordanRuntime::defaultRuntime().lanContext(); }

WyvTickSource& defaultTickSource() { return CordanRuntime::defaultRuntime().tick(); }

DeviceFileStore& defaultDeviceFileStore() { return CordanRuntime::defaultRuntime().deviceFiles(); }
