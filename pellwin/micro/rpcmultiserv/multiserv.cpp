#include "micro/rpcmultiserv/multiserv.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>

#include "common/global/conf.h"
#include "logs/qelog.h"
#include "micro/rpcmultiserv/confhttp.h"
#include "micro/rpcmultiserv/grpcserv.h"
#include "micro/rpcmultiserv/loopback.h"
#include "qerpc/listenerlimits.h"
#include "qerpc/servertls.h"
#include "qorvpprof/reportservice.h"
#include "qorvpprof/tasks.h"

namespace pellwin::rpcmultiserv {

namespace {

constexpr std::chrono::seconds kCountEvery{10};

constexpr int64_t kPromPeriod = 15;

std::string hostPort(const std::string& host, int64_t port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

MultiServ::MultiServ(std::vector<svc::LisConf> l, svc::PublicConf pub, svc::HTTPConf http)
    : listen(std::move(l)), pubConf(std::move(pub)), httpConf(std::move(http)), maxtk(20LL * qerpcMaxSession) {
    for (const auto& lis : listen) {
        if (!lis.LoopEnable) continue;
        tw = std::make_unique<timingwheel::TimingWheel>(std::chrono::milliseconds(10), 1000000);
        tw->Start();
        break;
    }
    curtk.store(qorvpprof::RunningTasks());
    counter = std::thread([this] { countTasks(); });
}

MultiServ::~MultiServ() {
    // Both read the lists below.
    reporter.reset();
    PprofObj.reset();
    {
        std::lock_guard<std::mutex> lk(counterMu);
        stopping = true;
    }
    counterWake.notify_all();
    if (counter.joinable()) counter.join();
    if (httpSrv) httpSrv->Stop();
    for (auto& g : grpclis) g->Shutdown();
    for (auto& s : tcplis) s->Stop();
    for (auto& s : udplis) s->Stop();
    for (auto& s : epolllis) s->Stop();
    for (auto& t : serving)
        if (t.joinable()) t.join();
}

void MultiServ::countTasks() {
    std::unique_lock<std::mutex> lk(counterMu);
    while (!counterWake.wait_for(lk, kCountEvery, [this] { return stopping; }))
        curtk.store(qorvpprof::RunningTasks());
}

Status MultiServ::Start() {
    PprofInit();
    return serverInit();
}

void MultiServ::PprofInit() {
    if (!pprofClock) pprofClock = qorvpprof::NewSystemClock();
    if (pubConf.AdminProf) {
        // Loopback unless the configuration names another address.
        const std::string host = pubConf.AdminHost.empty() ? "127.0.0.1" : pubConf.AdminHost;
        PprofObj = std::make_unique<qorvpprof::PprofAdv>(host, pubConf.AdminPort, pprofClock);
        PprofObj->infocb = [this] { return infoGet(); };
        if (prof) PprofObj->profHandler = prof;
        if (healthCallback) PprofObj->health = healthCallback;
        if (confCallback) PprofObj->confcb = confCallback;
        // The listener serves on threads of its own; a port it cannot bind
        // leaves the update task running and is nobody's concern.
        (void)PprofObj->StartProm(region, msname, kPromPeriod);
    }
    reporter = qorvpprof::ReportService(
        pubConf.ReportInterval,
        [this](const qorvpprof::ServiceInfo& i) {
            int64_t tcp = 0, udp = 0;
            countConnections(tcp, udp);
            logs::DefaultLog()->Infof(
                "HeapAlloc: %d(KB), VmRSS: %d(MB), Tks: %d, StartLen: %d, tcp count: %d, udp count: %d.", i.HeapAlloc,
                i.VMRSS / 1048576, i.Tks, i.StartLen, tcp, udp);
        },
        pprofClock);
}

void MultiServ::countConnections(int64_t& tcp, int64_t& udp) const {
    // The event-loop servers are not counted.
    std::lock_guard<std::mutex> lk(listMu);
    for (const auto& s : tcplis) tcp += s->Count();
    for (const auto& s : udplis) udp += s->Count();
}

qorvpprof::ServiceInfo MultiServ::infoGet() const {
    auto info = pprofClock ? qorvpprof::ShowSysInfo(*pprofClock) : qorvpprof::ShowSysInfo();
    countConnections(info.TotalTCP, info.TotalUDP);
    info.MicroVer = msver;
    info.GitHash = githash;
    return info;
}

Status MultiServ::serverInit() {
    auto log = logs::DefaultLog();
    // The handlers go in before any listener opens, so that no packet meets
    // an empty registry.
    if (qerpcServiceRegister && qerpcService) qerpcServiceRegister(*qerpcService);
    for (const auto& lis : listen) {
        auto st = runServer(lis);
        if (!st) return Error::Format("runServer(%s), error: %s", lis.Uri, st.error());
        log->Infof("RunServer, Listen: %s, OK.", lis.Uri);
    }
    if ((httpConf.Http || httpConf.Https) && !httpConf.Runmode.empty() && httpRouterReg) HTTPServ();
    return Ok();
}

Status MultiServ::runServer(const svc::LisConf& lis) {
    auto parsed = lis.GetUrinfo();
    if (!parsed) return parsed.error();
    const auto& u = parsed.value();
    // Port 0 asks the HTTP front end for any free port (tests); the other
    // listeners need their port.
    const bool anyFreePort = (u.scheme == "http" || u.scheme == "https") && u.port == 0 && lis.Uri.size() > 2 &&
                             lis.Uri.compare(lis.Uri.size() - 2, 2, ":0") == 0;
    if ((u.port <= 0 && !anyFreePort) || u.port > 65535)
        return Error::Format("URI: %s, not set port, format err", lis.Uri);

    const bool rpc = u.scheme == "tcp" || u.scheme == "tls" || u.scheme == "udp" || u.scheme == "mcudp";
    if (rpc && (!qerpcService || !qerpcServiceRegister))
        return Error("not call: SetQErpcServiceRegister, SetQerpcService");
    // An empty host names every interface, as a listener address does.
    const std::string addr = hostPort(u.host.empty() ? "0.0.0.0" : u.host, u.port);
    const std::string url = u.scheme + "://" + addr;

    if (u.scheme == "tcp" && lis.LoopEnable) return loopServer(lis, url, true);
    if (u.scheme == "tcp" || u.scheme == "tls") return tcpServer(lis, url);
    if (u.scheme == "udp" && lis.LoopEnable) return loopServer(lis, url, false);
    if (u.scheme == "udp") return udpServer(lis, u.host, static_cast<int>(u.port), false);
    if (u.scheme == "mcudp") return udpServer(lis, u.host, static_cast<int>(u.port), true);
    if (u.scheme == "grpc" || u.scheme == "grpctls") {
        if (!grpcServiceRegister) return Ok();
        // The whole API and the account password travel on these calls:
        // plaintext stays on this machine, and factory mode, which skips the
        // account check, serves nobody else at all.
        if (!IsLoopbackHost(u.host)) {
            if (u.scheme == "grpc")
                return Error::Format("GrpcServ(), error: %s is no loopback address, plaintext gRPC serves loopback only, use grpctls", addr);
            if (global::PrivateConf.Factory.Enable)
                return Error::Format("GrpcTLSServ(), error: %s is no loopback address, factory mode serves gRPC on loopback only", addr);
        }
        auto srv = u.scheme == "grpc" ? GrpcServ(addr, grpcServiceRegister)
                                      : GrpcTLSServ(addr, lis.TlsCrt, lis.TlsKey, grpcServiceRegister);
        if (!srv) return Error::Format(u.scheme == "grpc" ? "GrpcServ(), error: %s" : "GrpcTLSServ(), error: %s",
                                       srv.error());
        grpclis.push_back(std::move(srv).value());
        return Ok();
    }
    if (u.scheme == "http") {
        httpConf.Http = true;
        httpConf.HttpPort = u.port;
        httpHost = u.host;
        return Ok();
    }
    if (u.scheme == "https") {
        httpConf.Https = true;
        httpConf.HttpsPort = u.port;
        httpConf.HttpsCertfile = lis.TlsCrt;
        httpConf.HttpsKeyfile = lis.TlsKey;
        httpsHost = u.host;
        return Ok();
    }
    return Error::Format("不支持的监听协议: [%s]", u.scheme);
}

qerpc::ServerConfig MultiServ::rpcConfig(const qetcp::CloseCallback& onClose) const {
    qerpc::ServerConfig cfg;
    cfg.Service = qerpcService;
    cfg.HBCB = [this](packets::HBPacket& p, const qerpc::RPCConnPtr& c) { return const_cast<MultiServ*>(this)->cb(p, c); };
    cfg.PreHookCB = [this](packets::QEPacket& p, const qerpc::RPCConnPtr& c) {
        return const_cast<MultiServ*>(this)->preHookCB(p, c);
    };
    if (onClose) cfg.DisconnectCB = onClose;
    if (prof) {
        auto p = prof;
        cfg.RPCErrorCB = [p](uint64_t code, const std::string& method, const std::optional<Error>& err,
                             const qerpc::MessagePtr& req, uint8_t t) { p->HandleErrorCallBack(code, method, err, req, t); };
        cfg.RPCProfCB = [p](const std::string& method, int64_t ms, uint8_t t) { p->HandleProfCallBack(method, ms, t); };
    }
    return cfg;
}

void MultiServ::serveOn(std::function<void()> serve) {
    serving.emplace_back([serve = std::move(serve)] {
        try {
            serve();
        } catch (const std::exception& e) {
            logs::DefaultLog()->Errorf("MultiServ, serve task: %s.", std::string(e.what()));
        }
    });
}

Status MultiServ::tcpServer(const svc::LisConf& lis, const std::string& url) {
    qetcp::TLSServerConfig tls;
    if (!lis.TlsCrt.empty() && !lis.TlsKey.empty()) {
        if (!lis.ClientPems.empty()) {
            auto t = qerpc::GetTLSConfigAdv(lis.TlsCrt, lis.TlsKey, lis.ClientPems);
            if (!t) return Error::Format("qerpc.GetTLSConfigAdv(), %s", t.error());
            tls = t.value();
        } else {
            auto t = qerpc::GetTLSConfig(lis.TlsCrt, lis.TlsKey);
            if (!t) return Error::Format("qerpc.GetTLSConfig(), %s", t.error());
            tls = t.value();
        }
    }
    auto cfg = rpcConfig(qerpcTCPCloseCB);
    cfg.RunTK = pubConf.RunTk;
    auto made = qerpc::NewRPCTCPServer(url, tls, cfg);
    if (!made) return Error::Format("qerpc.NewRPCTCPServer(), error: %s", made.error());
    auto srv = std::move(made).value();
    // 0 or less keeps the transport's own time-out: a 0 here would cut every
    // connection at its first read.
    if (lis.ReadTimeout > 0) srv->ReadTimeout = static_cast<int>(lis.ReadTimeout);
    auto* raw = srv.get();
    {
        std::lock_guard<std::mutex> lk(listMu);
        tcplis.push_back(std::move(srv));
    }
    serveOn([raw] { (void)raw->Serve(); });
    return Ok();
}

Status MultiServ::loopServer(const svc::LisConf& lis, const std::string& url, bool logListen) {
    if (logListen) logs::DefaultLog()->Infof("Listen NewRPCLoopServer: %s.", lis.Uri);
    auto made = qerpc::NewRPCLoopServer(url, lis.ReadTimeout > 0 ? lis.ReadTimeout : 0, tw.get(),
                                        rpcConfig(qerpcLoopCloseCB));
    if (!made) return Error::Format("qerpc.NewRPCLoopServer(), error: %s", made.error());
    auto srv = std::move(made).value();
    srv->SetShortConn(lis.LoopShort);
    if (prof) srv->ProfHandle(*prof);
    auto* raw = srv.get();
    epolllis.push_back(std::move(srv));
    serveOn([raw] {
        auto st = raw->Serve();
        if (!st) logs::DefaultLog()->Errorf("RPCLoopServer.Serve(%s), error: %s.", raw->URL().String(), st.error());
    });
    return Ok();
}

Status MultiServ::udpServer(const svc::LisConf& lis, const std::string& host, int port, bool multicast) {
    auto cfg = rpcConfig(qerpcUDPCloseCB);
    // Every sender address is a session: the setting bounds what a flood of
    // senders can make the listener keep.
    const int32_t sessions = std::min(qerpcMaxSession, qerpc::UDPMaxSessions());
    auto made = multicast ? qerpc::NewRPCMulticastServer(host, port, sessions, cfg)
                          : qerpc::NewRPCUDPServer(host, port, sessions, cfg);
    if (!made)
        return Error::Format(multicast ? "qerpc.NewRPCMulticastServer(), error: %s" : "qerpc.NewRPCUDPServer(), error: %s",
                             made.error());
    auto srv = made.value();
    if (lis.ReadTimeout > 0) srv->UDPServer->SetReadTimeout(lis.ReadTimeout);
    {
        std::lock_guard<std::mutex> lk(listMu);
        udplis.push_back(srv);
    }
    serveOn([srv] { srv->Serve(); });
    return Ok();
}

void MultiServ::HTTPServ() {
    if (!(httpConf.Http || httpConf.Https) || !httpRouterReg) return;
    httpserver::Settings s;
    if (!httpHost.empty()) s.HTTPAddr = httpHost;
    if (!httpsHost.empty()) s.HTTPSAddr = httpsHost;
    httpSrv = std::make_unique<httpserver::Server>(s);
    confHTTP(*httpSrv, httpConf);
    // A listener URI that names port 0 asks for any free port (tests).
    for (const auto& lis : listen) {
        const std::string& uri = lis.Uri;
        if (uri.size() < 2 || uri.compare(uri.size() - 2, 2, ":0") != 0) continue;
        auto u = lis.GetUrinfo();
        if (u && u.value().scheme == "http") httpSrv->Conf().HTTPPort = 0;
        if (u && u.value().scheme == "https") httpSrv->Conf().HTTPSPort = 0;
    }
    SetMsg404(httpConf.Msg404);
    httpRouterReg(*httpSrv);
    // A port the framework cannot bind does not stop the agent.
    auto st = httpSrv->Start();
    if (!st) logs::DefaultLog()->Errorf("HTTPServ, Run(), error: %s.", st.error());
}

bool MultiServ::preHookCB(packets::QEPacket& pkt, const qerpc::RPCConnPtr& conn) {
    const int64_t limit = maxtk.load(std::memory_order_relaxed);
    const int64_t now = curtk.load(std::memory_order_relaxed);
    if (limit < now) {
        logs::DefaultLog()->Errorf("MultiServ, Tasklet overlimit: %d(%d).", now, limit);
        return false;
    }
    return upreHookCB ? upreHookCB(pkt, conn) : true;
}

Status MultiServ::cb(packets::HBPacket& pkt, const qerpc::RPCConnPtr& conn) {
    auto w = pkt.Write(*conn);
    if (!w) return w.error();
    return Ok();
}

std::unique_ptr<MultiServ> NewMultiServ(std::vector<svc::LisConf> listen, svc::PublicConf pub, svc::HTTPConf http) {
    return std::make_unique<MultiServ>(std::move(listen), std::move(pub), std::move(http));
}

}  // namespace pellwin::rpcmultiserv
