#include "common/app/run.h"

#include <arpa/inet.h>

#include "baselib/common/executor.h"
#include "common/aconvert/aconvert.h"
#include "common/app/cacheclean.h"
#include "common/app/conflog.h"
#include "common/app/factorystart.h"
#include "common/app/health.h"
#include "common/app/registrars.h"
#include "common/app/startflv.h"
#include "common/global/conf.h"
#include "common/global/ravlink_av.h"
#include "common/global/sessiontimeout.h"
#include "common/global/wsgoingaway.h"
#include "common/global/startup.h"
#include "httpclient/httpclient.h"
#include "logs/qelog.h"
#include "micro/common/clouds/oss/alioss/init.h"
#include "micro/mbase/mbase.h"
#include "micro/rpcmultiserv/multiserv.h"
#include "pbjson/encode.h"
#include "qerpc/qeudp/multicast.h"
#include "qerpc/rpcudpserver.h"

namespace pellwin::app {

namespace {

RunParams g_params;
svc::MSConfig g_conf;
std::unique_ptr<rpcmultiserv::MultiServ> g_runner;

std::string bracketed(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : " ") + s;
    return "[" + out + "]";
}

void CheckSessionTimeoutTask(int64_t timeoutSec) {
    static global::SessionTimeoutSweep sweep([] { return global::PrivateConf.SessionTimeout; },
                                             std::make_shared<qorvlivesrv::SystemIdleClock>());
    sweep.Start(timeoutSec);
}

void warnFactoryOutsideLoopback(const std::vector<svc::LisConf>& listen) {
    if (!global::PrivateConf.Factory.Enable) return;
    for (const auto& lis : listen)
        if (!LoopbackListener(lis))
            logs::DefaultLog()->Warnf("app.Run(), factory mode is on and listener %s binds outside 127.0.0.0/8.",
                                      lis.Uri);
}

}  // namespace

void SetRunParams(RunParams p) { g_params = std::move(p); }
const RunParams& Params() { return g_params; }

std::shared_ptr<qerpc::RpcProf> Prof() {
    static auto prof = qerpc::NewRpcProf(100, 100, [](const google::protobuf::Message& m) { return pbjson::LogJson(m); });
    return prof;
}

const svc::MSConfig& Conf() { return g_conf; }
rpcmultiserv::MultiServ* Runner() { return g_runner.get(); }

bool LoopbackListener(const svc::LisConf& lis) {
    auto u = lis.GetUrinfo();
    if (!u) return false;
    const std::string& host = u.value().host;
    if (host == "localhost" || host == "::1") return true;
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

Status Run(const std::string& confPath) {
    auto log = logs::DefaultLog();

    // R1: the configuration.
    auto [conf, loaded] = global::LoadConf(confPath, g_params.clusterServers);
    if (!loaded) {
        log->Errorf("g.LoadConf(%s), error: %s.", confPath, loaded.error());
        return loaded.error();
    }
    g_conf = std::move(conf);

    // R2 to R4: the log's output and level.
    const auto& lc = g_conf.Log;
    if (!lc.File.empty()) {
        auto st = log->SetLogFile(lc.File, static_cast<int>(lc.MaxSize), static_cast<int>(lc.MaxBackups),
                                  static_cast<int>(lc.MaxAge), lc.Caller);
        if (!st) log->Errorf("app.Run(), SetLogFile(%s), error: %s.", lc.File, st.error());
    }
    auto level = mbase::GetLevel(lc.Level);
    if (!level) return level.error();
    log->SetLevel(level.value());

    // R5
    log->Infow("Parse Config ok.", "conf", logs::Json{ConfLogJson(g_conf)});

    // R6
    const auto& priv = global::PrivateConf;
    if (priv.AudioServ.Enable)
        global::SetAudioHander(std::shared_ptr<aconvert::AudioConvert>(aconvert::AudioConvert::NewAConvert(priv.AudioServ.Socket)));

    // The first CreateSession's account check would load the trust store
    // itself, under the client's time limit; loaded now beside the start,
    // it is ready by then.
    if (!SharedExecutor().Post([ca = priv.CaFile] { httpclient::PrepareTrust(ca); }))
        log->Warnf("app.Run(), the trust store is loaded by the first request.");

    // The two UDP settings the listeners read.
    qeudp::SetMulticastInterface(g_conf.Public.McastInterface);
    if (!g_conf.Public.UdpProbeAddr.empty()) qerpc::SetRandUDPPortProbe(g_conf.Public.UdpProbeAddr);
    warnFactoryOutsideLoopback(g_conf.Listen);

    // R7, R8: the runner and the API on its front ends.
    g_runner = rpcmultiserv::NewMultiServ(g_conf.Listen, g_conf.Public, priv.HTTP);
    g_runner->SetRegion(g_params.region);
    g_runner->SetMsName(g_params.msName);
    g_runner->SetMsVer(g_params.version);
    g_runner->SetGitHash(g_params.revision);
    g_runner->SetHttpRouterRegister(regHTTPApi);
    g_runner->SetGrpcServiceRegister(regGrpc);
    // The registry lives as long as the process; the runner only borrows it.
    g_runner->SetQerpcService(qerpc::ServicePtr(std::shared_ptr<void>(), &global::APIRegistry()));
    g_runner->SetQErpcServiceRegister(regService);
    g_runner->SetRpcProf(Prof());
    g_runner->SetHealthCallback([runner = g_runner.get()] { return AgentHealth(*runner); });
    auto started = g_runner->Start();
    if (!started) return started.error();
    WarnMissingOnFaces();

    // R9 to R12
    CheckSessionTimeoutTask(priv.SessionTimeout);
    auto live = startFlv();
    if (!live) return live.error();
    ClockInit();
    log->Debugf("SkipAudioDids: %s.", bracketed(global::SkipAudioDids()));

    // R13
    if (priv.Oss.Enable) {
        auto st = micro::clouds::alioss::Init(priv.Oss.Endpoint, priv.Oss.AccessKey, priv.Oss.AccessSecret);
        if (!st) return st.error();
    }

    // R14
    if (priv.Factory.Enable) StartFactory();
    return Ok();
}

void Stop() {
    constexpr uint16_t kGoingAway = 1001;
    constexpr std::chrono::milliseconds kBound{2000};
    const size_t closed = global::CloseSessionWebsockets(kGoingAway, kBound);
    logs::DefaultLog()->Infof("app.Stop(), session websockets closed: %d.", static_cast<int64_t>(closed));
}

}  // namespace pellwin::app
