// The factory search: one task that searches the LAN over and over and
// tells which devices are new and which are there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uauser/deviceinfo.h"

namespace pellwin::uauser {

using DevicesCB = std::function<void(const std::vector<DeviceInfo>&)>;

constexpr int64_t kFactoryMinTimeoutMs = 800;
constexpr int64_t kFactoryMinIntervalMs = 600;

class FactoryTools {
public:
    FactoryTools(std::string addr, int32_t port, int64_t timeoutMs, int64_t intervalMs, DevicesCB newCb,
                 DevicesCB allCb);
    ~FactoryTools();
    FactoryTools(const FactoryTools&) = delete;
    FactoryTools& operator=(const FactoryTools&) = delete;

    void Start();
    // Ends the task and joins it; a search under way ends at its next probe.
    void Stop();

    int64_t TimeoutMs() const { return timeoutMs_; }
    int64_t IntervalMs() const { return intervalMs_; }

private:
    void loop();
    void pass(std::vector<std::string>& previous);
    bool stopped() const;

    const std::string addr_;
    const int32_t port_;
    const int64_t timeoutMs_;
    const int64_t intervalMs_;
    const DevicesCB newCb_, allCb_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread task_;
};

// Made and started.
std::unique_ptr<FactoryTools> NewFactoryTools(const std::string& addr, int32_t port, int64_t timeoutMs,
                                              int64_t intervalMs, DevicesCB newCb, DevicesCB allCb);

}  // namespace pellwin::uauser
