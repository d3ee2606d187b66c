#include "qorvpprof/metrics.h"

#include <stdexcept>

namespace pellwin::qorvpprof {

namespace {

using prometheus::Kind;

// "pellora", the subsystem when there is one, and the name.
prometheus::FamilyPtr family(const std::string& subsystem, const std::string& name, Kind kind,
                             const std::string& help) {
    const std::string full = "pellora_" + (subsystem.empty() ? "" : subsystem + "_") + name;
    auto made = prometheus::Family::Make(full, help, kind, {"micro", "region"});
    // The names are fixed here; a refusal is a programming error.
    if (!made) throw std::logic_error(made.error().text());
    return made.value();
}

}  // namespace

Metrics::Metrics()
    : procVmrss(family("proc", "vmrss", Kind::Gauge, "Micro Service Use VmRSS")),
      tcpCount(family("tcp", "count", Kind::Gauge, "tcp total count")),
      udpCount(family("udp", "count", Kind::Gauge, "udp total count")),
      rpcCount(family("rpc", "count", Kind::Counter, "rpc call success total count")),
      rpcErrorCount(family("rpc", "error_count", Kind::Counter, "rpc call error total count")),
      uptime(family("", "uptime", Kind::Counter, "micro service uptime(sec) ")),
      usemsMin(family("usems", "min", Kind::Gauge, "rpc call time(min)")),
      usemsAvg(family("usems", "avg", Kind::Gauge, "rpc call time(avg)")),
      usemsMax(family("usems", "max", Kind::Gauge, "rpc call time(max)")),
      procTasklets(family("proc", "tasklets", Kind::Gauge, "micro service tasklets")),
      localmqState(family("localmq", "state", Kind::Gauge, "localmqd connection state")),
      qemqdState(family("qemqd", "state", Kind::Gauge, "qemqd connection state")),
      pushHuawei(family("push", "huawei", Kind::Gauge, "Huawei Push state")),
      pushXiaomi(family("push", "xiaomi", Kind::Gauge, "XiaoMI Push state")),
      pushOppo(family("push", "oppo", Kind::Gauge, "Oppo Push state")),
      pushVivo(family("push", "vivo", Kind::Gauge, "Vivo Push state")),
      pushGoogle(family("push", "google", Kind::Gauge, "Google Push state")),
      pushApple(family("push", "apple", Kind::Gauge, "Apple Push state")),
      payWeixin(family("pay", "weixin", Kind::Gauge, "Weixin Pay state")),
      payAli(family("pay", "ali", Kind::Gauge, "Ali Pay state")),
      payStripe(family("pay", "stripe", Kind::Gauge, "Stripe Pay state")),
      loginWeixin(family("login", "weixin", Kind::Gauge, "Weixin Login state")),
      loginAli(family("login", "ali", Kind::Gauge, "Ali Login state")),
      loginGoogle(family("login", "google", Kind::Gauge, "Google Login state")),
      loginFb(family("login", "fb", Kind::Gauge, "Facebook Login state")) {}

std::vector<prometheus::FamilyPtr> Metrics::All() const {
    return {procVmrss,    tcpCount,     udpCount,   rpcCount,   rpcErrorCount, uptime,     usemsMin,
            usemsAvg,     usemsMax,     procTasklets, localmqState, qemqdState, pushHuawei, pushXiaomi,
            pushOppo,     pushVivo,     pushGoogle, pushApple,  payWeixin,   payAli,     payStripe,
            loginWeixin,  loginAli,     loginGoogle, loginFb};
}

}  // namespace pellwin::qorvpprof
