#pragma once
// A runtime of the test's own for LAN device tests: without the search
// stages (no network namespace needed), its alarm timers on a clock the
// test moves, its front end started the way init starts libdrevik and
// libtolvan.
//
// libdrevik stays started for the whole test process, held by a runtime of
// the process that is never initialised: a restart of the library lets go
// of the sessions its earlier start still had (a case's last sessions, whose
// end the library reports after the case), so the cases of a program share
// one start. libtolvan starts and stops with each case's front end, with
// that case's options.
#include <QSharedPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core_base/deviceabstract.h"
#include "core_lan/alarmclock.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_runtime/cordanruntime.h"

struct WyvLanTestOptions {
    bool autoSyncTime = false;
    int heartbeatInterval = 1;  // seconds
    int heartbeatTimeoutCount = 3;
    int duplicateIntervalMs = 5;  // of search answers
    // TOLVAN_Init: connection records made up front, reconnect, its interval.
    int tolvanConnections = 128;
    bool tolvanAutoReconnect = true;
    int tolvanReconnectSeconds = 10;
};

namespace lantest {

// An alarm clock that stands still until the test moves it.
class ManualAlarmClock {
public:
    AlarmClock clock();
    uint64_t nowMs() const { return now_.load(); }
    // Moves the clock on and wakes the timer thread.
    void advance(uint64_t ms);

private:
    std::atomic<uint64_t> now_{1000000};
    std::mutex mutex_;
    std::function<void()> wake_;
};

class LanTestRuntime {
public:
    LanTestRuntime();
    ~LanTestRuntime();

    // The front end's init with the options; 12 when already started.
    WyvRetError start(const WyvLanTestOptions& options = {});
    // The front end's release with the registry kept as it is: the devices
    // stay registered and are not closed, so a case can see what its
    // devices do while the front end is not initialised.
    void stop();
    // The front end's own release (which closes the registered devices).
    void release();

    CordanRuntime& runtime() { return *runtime_; }
    WyvLanNetSdkImpl& sdk() { return runtime_->lanSdk(); }
    LanContext lan() { return runtime_->lanContext(); }
    ManualAlarmClock& clock() { return clock_; }

    void registerDevice(const QSharedPointer<DeviceAbstract>& device);
    void unregisterDevice(const DeviceAbstract* device);

private:
    ManualAlarmClock clock_;  // first: the runtime's timer thread reads it
    std::unique_ptr<CordanRuntime> runtime_;
};

// The registry key of a device: its DeviceAbstract address.
inline quintptr keyOf(const DeviceAbstract* device) { return reinterpret_cast<quintptr>(device); }

}  // namespace lantest
