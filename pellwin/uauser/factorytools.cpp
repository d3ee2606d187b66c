#include "uauser/factorytools.h"

#include <algorithm>
#include <exception>

#include "logs/qelog.h"
#include "uauser/discovery.h"

namespace pellwin::uauser {

FactoryTools::FactoryTools(std::string addr, int32_t port, int64_t timeoutMs, int64_t intervalMs, DevicesCB newCb,
                           DevicesCB allCb)
    : addr_(std::move(addr)),
      port_(port),
      timeoutMs_(std::max(timeoutMs, kFactoryMinTimeoutMs)),
      intervalMs_(std::max(intervalMs, kFactoryMinIntervalMs)),
      newCb_(std::move(newCb)),
      allCb_(std::move(allCb)) {}

FactoryTools::~FactoryTools() { Stop(); }

void FactoryTools::Start() {
    std::lock_guard<std::mutex> l(mu_);
    if (task_.joinable() || stop_) return;
    task_ = std::thread([this] { loop(); });
}

void FactoryTools::Stop() {
    {
        std::lock_guard<std::mutex> l(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
}

bool FactoryTools::stopped() const {
    std::lock_guard<std::mutex> l(mu_);
    return stop_;
}

void FactoryTools::pass(std::vector<std::string>& previous) {
    if (port_ <= 0 || port_ > 65535) {
        logs::DefaultLog()->Warnf("localUDPDiscovery(), %s.", Sprintf("port %d out of range", port_));
        return;
    }
    LanSearch s;
    s.targets = {addr_};
    s.port = static_cast<uint16_t>(port_);
    s.listenMs = timeoutMs_;
    s.stopped = [this] { return stopped(); };
    auto r = RunLanSearch(s);
    if (!r.ok()) {
        logs::DefaultLog()->Warnf("localUDPDiscovery(), %s.", r.error());
        return;
    }
    if (stopped()) return;
    std::vector<DeviceInfo> fresh;
    std::vector<std::string> ids;
    for (const auto& d : r.value()) {
        ids.push_back(d.Did);
        if (std::find(previous.begin(), previous.end(), d.Did) == previous.end()) fresh.push_back(d);
    }
    previous = std::move(ids);
    if (!fresh.empty() && newCb_) newCb_(fresh);
    if (allCb_) allCb_(r.value());
}

void FactoryTools::loop() {
    std::vector<std::string> previous;
    for (;;) {
        try {
            pass(previous);
        } catch (const std::exception& e) {
            logs::DefaultLog()->Errorf("factory search pass, %s.", e.what());
        } catch (...) {
            logs::DefaultLog()->Errorf("factory search pass, unknown exception.");
        }
        std::unique_lock<std::mutex> l(mu_);
        if (cv_.wait_for(l, std::chrono::milliseconds(intervalMs_), [this] { return stop_; })) return;
    }
}

std::unique_ptr<FactoryTools> NewFactoryTools(const std::string& addr, int32_t port, int64_t timeoutMs,
                                              int64_t intervalMs, DevicesCB newCb, DevicesCB allCb) {
    auto f = std::make_unique<FactoryTools>(addr, port, timeoutMs, intervalMs, std::move(newCb), std::move(allCb));
    f->Start();
    return f;
}

}  // namespace pellwin::uauser
