// The health pages of PprofAdv.
#include "pbjson/encode.h"
#include "prometheus/text.h"
#include "qorvpprof/jsonpage.h"
#include "qorvpprof/pprofadv.h"

namespace pellwin::qorvpprof {

namespace {

void answer(httpserver::HttpContext& ctx, const std::string& body) {
    ctx.Resp.SetStatus(200);
    ctx.Resp.SetHeader("X-Content-Type-Options", "nosniff");
    ctx.Resp.SetHeader("Content-Type", kPageContentType);
    ctx.Resp.Write(body);
}

// The request copies are blanked already; the API form shows them whole.
std::string inArgJson(const google::protobuf::Message& m) {
    auto r = pbjson::ToJson(m);
    return r ? r.value() : std::string();
}

}  // namespace

ServiceInfo PprofAdv::info() const { return infocb ? infocb() : ShowSysInfo(*clock_); }

void PprofAdv::Health(httpserver::HttpContext& ctx) const {
    HealthResp r;
    if (health) {
        auto check = health();
        r.Result = check.Result;
        r.Items = std::move(check.Items);
        if (check.Err) r.ErrorMsg = check.Err->text();
    } else {
        r.Result = 1;
        r.ErrorMsg = "not call func:  SetHealth() ";
    }
    answer(ctx, HealthRespJson(r));
}

void PprofAdv::Config(httpserver::HttpContext& ctx) const { answer(ctx, confcb ? confcb() : "not set confcb."); }

void PprofAdv::HealthInfo(httpserver::HttpContext& ctx) const {
    ServiceInfo i = info();
    if (profHandler) {
        const auto p = profHandler->GetProfNotCalls();
        i.TotalRPC = p.Count + p.ErrCount;
    } else {
        i.TotalRPC = 0;
    }
    answer(ctx, ServiceInfoJson(i));
}

void PprofAdv::profPage(httpserver::HttpContext& ctx, bool errors) const {
    if (!profHandler) return answer(ctx, "not call SetProfHandler function");
    const auto p = errors ? profHandler->GetError() : profHandler->GetProf();
    answer(ctx, Reindent(qerpc::ProfInfoJson(p, inArgJson)));
}

void PprofAdv::HealthError(httpserver::HttpContext& ctx) const { profPage(ctx, true); }

void PprofAdv::HealthProf(httpserver::HttpContext& ctx) const { profPage(ctx, false); }

void PprofAdv::Metrics(httpserver::HttpContext& ctx) const {
    ctx.Resp.SetStatus(200);
    ctx.Resp.SetHeader("Content-Type", prometheus::kContentType);
    ctx.Resp.Write(registry_.Gather());
}

}  // namespace pellwin::qorvpprof
