#pragma once
// CordanRuntime: one library runtime. It constructs, owns and wires, in
// this order, the parts the devices made in it use: the tick source and the
// kept device files, the device registry, the alarm timer thread on the
// runtime's clock, the follow-up thread, the LAN front end and its exported face, and the
// network-monitor, ONVIF and cloud parts (made on first use, see
// runtimeservices.h). The protocol
// libraries stay process-wide (their interface is one init and release per
// process); the runtime reaches them through the process's library hub,
// the one place that starts them and owns their callback trampolines.
//
// The default runtime backs every Instance()/instance() face; tests and
// embedders make runtimes of their own. A runtime outlives the devices made
// in it.
#include <memory>

#include "core_base/cordan_global.h"
#include "core_lan/alarmclock.h"
#include "core_lan/lancontext.h"
#include "core_lan/lanlogsink.h"

class AlarmTimerThread;
class FollowupThread;
class RuntimeServices;
class DeviceRegistry;
class WyvLanNetSDK;
class WyvLanNetSdkImpl;
class WyvTickSource;
struct DeviceFileStore;

class CORDAN_EXPORT CordanRuntime {
public:
    struct Options {
        // The clock of the alarm timers.
        AlarmClock alarmClock = AlarmClock::system();
        // Whether init also starts the search stages (ONVIF results, the
        // adapter monitor with the search library, the Tolvan LAN service).
        // Without them init starts libdrevik and libtolvan only.
        bool searchStages = true;
        // Where the libraries' log lines go; null: to the log.
        LanLogSink logSink;
    };

    // Made on first use, never destroyed before process exit (devices held
    // by other statics may outlive every destructor).
    static CordanRuntime& defaultRuntime();

    CordanRuntime();
    explicit CordanRuntime(Options options);
    // Ends the follow-ups (a running one is waited for), then releases the
    // front end (closing its devices) before the parts go.
    ~CordanRuntime();

    CordanRuntime(const CordanRuntime&) = delete;
    CordanRuntime& operator=(const CordanRuntime&) = delete;

    WyvTickSource& tick() { return *tick_; }
    DeviceFileStore& deviceFiles() { return *deviceFiles_; }
    DeviceRegistry& registry() { return *registry_; }
    AlarmTimerThread& alarmTimers() { return *alarmTimers_; }
    WyvLanNetSdkImpl& lanSdk() { return *lanSdk_; }
    WyvLanNetSDK& lanFace() { return *lanFace_; }
    // The network-monitor, ONVIF and cloud parts, each made on first use.
    RuntimeServices& services() { return *services_; }
    // What a LAN device made in this runtime uses of it.
    LanContext lanContext() { return LanContext{lanSdk_.get(), alarmTimers_.get(), followups_.get()}; }

private:
    std::unique_ptr<WyvTickSource> tick_;
    std::unique_ptr<DeviceFileStore> deviceFiles_;
    std::unique_ptr<DeviceRegistry> registry_;
    std::unique_ptr<AlarmTimerThread> alarmTimers_;
    std::unique_ptr<FollowupThread> followups_;
    std::unique_ptr<WyvLanNetSdkImpl> lanSdk_;
    std::unique_ptr<WyvLanNetSDK> lanFace_;
    std::unique_ptr<RuntimeServices> services_;
};
