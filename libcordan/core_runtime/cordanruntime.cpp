#include "core_runtime/cordanruntime.h"

#include "core_base/devicefilestore.h"
#include "core_base/wyvtickcount.h"
#include "core_lan/alarmtimerthread.h"
#include "core_lan/deviceregistry.h"
#include "core_lan/followupthread.h"
#include "core_lan/wyvlannetsdk.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_runtime/lanlibraryhub.h"
#include "core_runtime/runtimeservices.h"

CordanRuntime& CordanRuntime::defaultRuntime() {
    static CordanRuntime* const runtime = new CordanRuntime;
    return *runtime;
}

CordanRuntime::CordanRuntime() : CordanRuntime(Options()) {}

CordanRuntime::CordanRuntime(Options options)
    : tick_(new WyvTickSource),
      deviceFiles_(new DeviceFileStore),
      registry_(new DeviceRegistry),
      alarmTimers_(new AlarmTimerThread(std::move(options.alarmClock))),
      followups_(new FollowupThread),
      lanSdk_(new WyvLanNetSdkImpl(*registry_, std::move(options.logSink), LanLibraryHub::process(), *tick_,
                                   options.searchStages)),
      lanFace_(new WyvLanNetSDK(*lanSdk_)),
      services_(new RuntimeServices) {
    WyvLanNetSDK* face = lanFace_.get();
    lanSdk_->setSearchReporter([face](const WyvDevSrchUserData& record) { Q_EMIT face->sig_deviceSrched(record); });
}

CordanRuntime::~CordanRuntime() {
    followups_->stop();
    lanSdk_->release();
    services_.reset();
}
