#include "lantestruntime.h"

#include "core_base/devicefilestore.h"
#include "core_lan/deviceregistry.h"
#include "core_runtime/lanlibraryhub.h"

namespace lantest {

namespace {

// libdrevik's start for the process; a failed start is tried again by the
// next case.
bool holdDrevik() {
    static CordanRuntime* const holder = [] {
        CordanRuntime::Options options;
        options.searchStages = false;
        return new CordanRuntime(std::move(options));
    }();
    static bool held = false;
    if (!held) held = LanLibraryHub::process().acquireDrevik(holder->lanSdk()) == MIRV_RET_SUCCESS;
    return held;
}

}  // namespace

AlarmClock ManualAlarmClock::clock() {
    AlarmClock out;
    out.nowMs = [this] { return now_.load(); };
    out.watch = [this](std::function<void()> wake) {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_ = std::move(wake);
    };
    return out;
}

void ManualAlarmClock::advance(uint64_t ms) {
    now_.fetch_add(ms);
    std::lock_guard<std::mutex> lock(mutex_);
    if (wake_) wake_();
}

LanTestRuntime::LanTestRuntime() {
    // The device file checks keep what passed on the default runtime: each
    // case starts with none.
    CordanRuntime::defaultRuntime().deviceFiles().clear();
    CordanRuntime::Options options;
    options.alarmClock = clock_.clock();
    options.searchStages = false;
    runtime_ = std::make_unique<CordanRuntime>(std::move(options));
}

LanTestRuntime::~LanTestRuntime() = default;

WyvRetError LanTestRuntime::start(const WyvLanTestOptions& options) {
    if (!holdDrevik()) return Failed;
    return sdk().init(nullptr, options.tolvanConnections, options.tolvanAutoReconnect ? 1 : 0,
                      options.tolvanReconnectSeconds, options.duplicateIntervalMs, options.autoSyncTime ? 1 : 0,
                      static_cast<unsigned>(options.heartbeatInterval),
                      static_cast<unsigned>(options.heartbeatTimeoutCount), 0);
}

void LanTestRuntime::stop() {
    DeviceRegistry& registry = runtime_->registry();
    const std::vector<QSharedPointer<DeviceAbstract>> devices = registry.newestFirst();
    for (const auto& device : devices) registry.unregisterDevice(keyOf(device.data()));
    sdk().release();
    // Oldest first again, so the registration order stays.
    for (auto it = devices.rbegin(); it != devices.rend(); ++it) registry.registerDevice(keyOf(it->data()), *it);
}

void LanTestRuntime::release() { sdk().release(); }

void LanTestRuntime::registerDevice(const QSharedPointer<DeviceAbstract>& device) {
    runtime_->registry().registerDevice(keyOf(device.data()), device);
}

void LanTestRuntime::unregisterDevice(const DeviceAbstract* device) {
    runtime_->registry().unregisterDevice(keyOf(device));
}

}  // namespace lantest
