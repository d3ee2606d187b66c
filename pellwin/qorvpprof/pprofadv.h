// PprofAdv: the admin listener of the agent. Health pages in JSON, the
// metrics page, and the task that refreshes the metrics from the process
// figures and the RPC profile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "httpserver/server.h"
#include "prometheus/registry.h"
#include "qerpc/rpcprof.h"
#include "qorvpprof/clock.h"
#include "qorvpprof/health.h"
#include "qorvpprof/metrics.h"
#include "qorvpprof/periodic.h"
#include "qorvpprof/serviceinfo.h"

namespace pellwin::qorvpprof {

using PprofHandler = qerpc::RpcProfer;

// The content type of the five health pages.
inline constexpr const char* kPageContentType = "text/json; charset=utf-8";

class PprofAdv {
public:
    // Listens on host:port once StartProm runs; port 0 takes a free one.
    PprofAdv(std::string host, int64_t port, ClockPtr clock = NewSystemClock());
    ~PprofAdv();  // Stop
    PprofAdv(const PprofAdv&) = delete;
    PprofAdv& operator=(const PprofAdv&) = delete;

    // Set before StartProm, read-only afterwards.
    std::string addr;
    std::string region, ms;
    HealthInfoCB infocb;
    qorvpprof::Health health;
    ConfigCB confcb;
    std::shared_ptr<PprofHandler> profHandler;

    // Written only by the update task.
    int64_t lasttcpTotal = 0, lastudpTotal = 0, lastrpcTotal = 0, lasterrrpcTotal = 0, lastprocUptime = 0;

    // Nothing sets these; the state families report them.
    int64_t valLocalmq = 0, valQemq = 0, valHuaweipush = 0, valXiaomipush = 0, valOppopush = 0, valVivopush = 0,
            valGooglepush = 0, valApplepush = 0, valWeixinpay = 0, valAlipay = 0, valStripepay = 0,
            valWeixinlogin = 0, valAlilogin = 0, valGooglelogin = 0, valFBlogin = 0;

    // Routes, families and the update task (every `period` seconds), then
    // the listener; its error (a port in use) comes back and nothing logs
    // it, while the update task goes on.
    Status StartProm(const std::string& region, const std::string& ms, int64_t period);
    // Starts the update task; StartProm calls it.
    void UpdatePrometheus(std::chrono::milliseconds period);
    // Ends the listener and the update task, joining both.
    void Stop();

    // One refresh of every family.
    void Update();

    // The pages, any method.
    void Health(httpserver::HttpContext& ctx) const;
    void Config(httpserver::HttpContext& ctx) const;
    void HealthInfo(httpserver::HttpContext& ctx) const;
    void HealthError(httpserver::HttpContext& ctx) const;
    void HealthProf(httpserver::HttpContext& ctx) const;
    void Metrics(httpserver::HttpContext& ctx) const;

    // 0 while not listening.
    uint16_t Port() const;
    int64_t Updates() const;
    const prometheus::Registry& Families() const { return registry_; }

private:
    ServiceInfo info() const;
    void profPage(httpserver::HttpContext& ctx, bool errors) const;

    std::string host_;
    int64_t port_;
    ClockPtr clock_;
    qorvpprof::Metrics metrics_;
    prometheus::Registry registry_;
    std::unique_ptr<httpserver::Server> server_;
    std::atomic<bool> listening_{false};
    mutable std::mutex taskMu_;
    std::unique_ptr<Periodic> updater_;
};

// Every exact path of the admin listener.
const std::vector<std::string>& AdminPaths();

}  // namespace pellwin::qorvpprof
