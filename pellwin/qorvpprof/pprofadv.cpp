#include "qorvpprof/pprofadv.h"

#include <algorithm>

#include "prometheus/text.h"

namespace pellwin::qorvpprof {

namespace {

using Page = void (PprofAdv::*)(httpserver::HttpContext&) const;

// Every method reaches the page.
class PageController : public httpserver::Controller {
public:
    PageController(const PprofAdv* owner, Page page) : owner_(owner), page_(page) {}
    void Get() override { serve(); }
    void Post() override { serve(); }
    void Put() override { serve(); }
    void Delete() override { serve(); }
    void Patch() override { serve(); }
    void Head() override { serve(); }
    void Options() override { serve(); }

private:
    // A method the framework does not know reaches both Put and Post.
    void serve() {
        if (!Ctx->Resp.Written()) (owner_->*page_)(*Ctx);
    }
    const PprofAdv* owner_;
    Page page_;
};

struct Route {
    const char* path;
    Page page;
};

const Route kRoutes[] = {
    {"/health", &PprofAdv::Health},
    {"/healthcheck/conf", &PprofAdv::Config},
    {"/healthcheck/info", &PprofAdv::HealthInfo},
    {"/healthcheck/error", &PprofAdv::HealthError},
    {"/healthcheck/prof", &PprofAdv::HealthProf},
    {"/metrics", &PprofAdv::Metrics},
};

// The router forgives a trailing or doubled "/"; this listener does not.
bool exactPath(httpserver::HttpContext& ctx) {
    for (const auto& r : kRoutes)
        if (ctx.Req.Path == r.path) return true;
    ctx.Resp.SetStatus(404);
    ctx.Resp.SetHeader("Content-Type", "text/plain; charset=utf-8");
    ctx.Resp.SetHeader("X-Content-Type-Options", "nosniff");
    ctx.Resp.Write("404 page not found\n");
    return false;
}

int64_t rise(int64_t now, int64_t last) { return std::max<int64_t>(now - last, 0); }

}  // namespace

const std::vector<std::string>& AdminPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        for (const auto& r : kRoutes) out.emplace_back(r.path);
        return out;
    }();
    return paths;
}

PprofAdv::PprofAdv(std::string host, int64_t port, ClockPtr clock)
    : host_(std::move(host)), port_(port), clock_(clock ? std::move(clock) : NewSystemClock()) {
    const bool v6 = host_.find(':') != std::string::npos;
    addr = (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

PprofAdv::~PprofAdv() { Stop(); }

Status PprofAdv::StartProm(const std::string& r, const std::string& m, int64_t period) {
    region = r;
    ms = m;
    httpserver::Settings s;
    s.AppName = s.ServerName = "pellwin-admin";
    s.HTTPAddr = host_;
    s.HTTPPort = static_cast<int>(port_);
    // Requests carry nothing these pages read: bodies stay small and unread.
    s.CopyRequestBody = false;
    s.MaxMemory = 64 << 10;
    s.AutoRender = false;
    s.MaxConnections = 64;
    auto srv = std::make_unique<httpserver::Server>(s);
    srv->InsertFilter(exactPath);
    for (const auto& route : kRoutes) {
        const Page page = route.page;
        srv->Routes().Add(route.path, [this, page] { return std::make_unique<PageController>(this, page); });
    }
    for (const auto& f : metrics_.All()) (void)registry_.Register(f);
    UpdatePrometheus(std::chrono::seconds(period));
    if (port_ < 0 || port_ > 65535) return Error::Format("qorvpprof: admin port %d out of range", port_);
    auto st = srv->Start();
    if (!st) return st;
    server_ = std::move(srv);
    listening_.store(true);
    return Ok();
}

void PprofAdv::UpdatePrometheus(std::chrono::milliseconds period) {
    std::lock_guard<std::mutex> lk(taskMu_);
    if (updater_) return;
    updater_ = std::make_unique<Periodic>(clock_, period, [this] { Update(); });
}

void PprofAdv::Stop() {
    if (server_) server_->Stop();
    listening_.store(false);
    std::unique_ptr<Periodic> task;
    {
        std::lock_guard<std::mutex> lk(taskMu_);
        task = std::move(updater_);
    }
    task.reset();
}

void PprofAdv::Update() {
    const ServiceInfo i = info();
    qerpc::ProfInfo p;
    if (profHandler) p = profHandler->GetProfNotCalls();
    const std::vector<std::string> l{ms, region};
    auto& m = metrics_;
    // The table's order. A family refuses only label values that are not
    // UTF-8, and then shows nothing for them.
    (void)m.procVmrss->Set(l, static_cast<double>(i.VMRSS));
    (void)m.tcpCount->Set(l, static_cast<double>(i.TotalTCP));
    (void)m.udpCount->Set(l, static_cast<double>(i.TotalUDP));
    (void)m.rpcCount->Add(l, static_cast<double>(rise(p.Count, lastrpcTotal)));
    (void)m.rpcErrorCount->Add(l, static_cast<double>(rise(p.ErrCount, lasterrrpcTotal)));
    (void)m.uptime->Add(l, static_cast<double>(rise(i.StartLen, lastprocUptime)));
    (void)m.usemsMin->Set(l, static_cast<double>(p.Min));
    (void)m.usemsAvg->Set(l, static_cast<double>(p.Avg));
    (void)m.usemsMax->Set(l, static_cast<double>(p.Max));
    (void)m.procTasklets->Set(l, static_cast<double>(i.Tks));
    const std::pair<const prometheus::FamilyPtr*, int64_t> states[] = {
        {&m.localmqState, valLocalmq}, {&m.qemqdState, valQemq},       {&m.pushHuawei, valHuaweipush},
        {&m.pushXiaomi, valXiaomipush}, {&m.pushOppo, valOppopush},     {&m.pushVivo, valVivopush},
        {&m.pushGoogle, valGooglepush}, {&m.pushApple, valApplepush},   {&m.payWeixin, valWeixinpay},
        {&m.payAli, valAlipay},         {&m.payStripe, valStripepay},   {&m.loginWeixin, valWeixinlogin},
        {&m.loginAli, valAlilogin},     {&m.loginGoogle, valGooglelogin}, {&m.loginFb, valFBlogin},
    };
    for (const auto& [family, v] : states) (void)(*family)->Set(l, static_cast<double>(v));
    lasttcpTotal = i.TotalTCP;
    lastudpTotal = i.TotalUDP;
    lastrpcTotal = p.Count;
    lasterrrpcTotal = p.ErrCount;
    lastprocUptime = i.StartLen;
}

uint16_t PprofAdv::Port() const { return listening_.load() && server_ ? server_->HTTPPort() : 0; }

int64_t PprofAdv::Updates() const {
    std::lock_guard<std::mutex> lk(taskMu_);
    return updater_ ? updater_->Runs() : 0;
}

}  // namespace pellwin::qorvpprof
