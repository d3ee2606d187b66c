// MultiServ: the one object that opens every listener of the configuration:
// qerpc over TCP, TLS, UDP, multicast and the event-loop server, gRPC plain
// or with TLS, and the HTTP front end for HTTP and HTTPS together.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpserver/server.h"
#include "micro/rpcmultiserv/grpcserv.h"
#include "micro/svc/config.h"
#include "qerpc/rpcloopserver.h"
#include "qerpc/rpcprof.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/rpcudpserver.h"
#include "qorvpprof/pprofadv.h"
#include "timingwheel/timingwheel.h"

namespace pellwin::rpcmultiserv {

// Adds the API routes to the front end's server before it serves.
using HttpRouterRegister = std::function<void(httpserver::Server&)>;
// Adds services to a gRPC server before it is built.
using GrpcServiceRegister = GrpcRegistrar;
// Files the command handlers in the registry.
using QErpcServiceRegister = std::function<void(qerpc::Service&)>;
using PreHookCB = qerpc::prehookCallBack;

class MultiServ {
public:
    MultiServ(std::vector<svc::LisConf> listen, svc::PublicConf pub, svc::HTTPConf http);
    // The agent never stops its runner; tests do, through the destructor.
    ~MultiServ();
    MultiServ(const MultiServ&) = delete;
    MultiServ& operator=(const MultiServ&) = delete;

    // Opens everything; the first failing entry's error comes back, the
    // entries before it keep serving.
    Status Start();

    void SetRegion(std::string v) { region = std::move(v); }
    void SetMsName(std::string v) { msname = std::move(v); }
    void SetMsVer(std::string v) { msver = std::move(v); }
    void SetGitHash(std::string v) { githash = std::move(v); }
    void SetHttpRouterRegister(HttpRouterRegister r) { httpRouterReg = std::move(r); }
    void SetGrpcServiceRegister(GrpcServiceRegister r) { grpcServiceRegister = std::move(r); }
    void SetQErpcServiceRegister(QErpcServiceRegister r) { qerpcServiceRegister = std::move(r); }
    void SetQerpcService(qerpc::ServicePtr s) { qerpcService = std::move(s); }
    void SetRpcProf(std::shared_ptr<qerpc::RpcProf> p) { prof = std::move(p); }
    void SetTCPCloseCB(qetcp::CloseCallback f) { qerpcTCPCloseCB = std::move(f); }
    void SetUDPCloseCB(qetcp::CloseCallback f) { qerpcUDPCloseCB = std::move(f); }
    void SetLoopCloseCB(qetcp::CloseCallback f) { qerpcLoopCloseCB = std::move(f); }
    void SetPreHookCB(PreHookCB f) { upreHookCB = std::move(f); }
    void SetHealthCallback(qorvpprof::Health f) { healthCallback = std::move(f); }
    void SetConfCallback(qorvpprof::ConfigCB f) { confCallback = std::move(f); }
    // The clock of the metrics updates and the service report (tests).
    void SetPprofClock(qorvpprof::ClockPtr c) { pprofClock = std::move(c); }
    // The task limit; 2,000,000 unless a test lowers it.
    void SetMaxTk(int64_t n) { maxtk.store(n); }
    int64_t CurTk() const { return curtk.load(); }

    // What Start opened, in start order; read after Start returned.
    const std::vector<std::unique_ptr<qerpc::RPCTCPServer>>& TCPServers() const { return tcplis; }
    const std::vector<qerpc::RPCUDPServerPtr>& UDPServers() const { return udplis; }
    const std::vector<std::unique_ptr<qerpc::RPCLoopServer>>& LoopServers() const { return epolllis; }
    const std::vector<std::unique_ptr<grpc::Server>>& GrpcServers() const { return grpclis; }
    // The HTTP front end, null when it did not start.
    httpserver::Server* HTTPServer() const { return httpSrv.get(); }
    const svc::HTTPConf& HTTPConfNow() const { return httpConf; }
    timingwheel::TimingWheel* Wheel() const { return tw.get(); }
    // The admin listener, null while `admin_prof` is off.
    qorvpprof::PprofAdv* Pprof() const { return PprofObj.get(); }

    // The process figures with the runner's connection counts, version and
    // build hash.
    qorvpprof::ServiceInfo infoGet() const;

    // One listener entry; the first use is serverInit's.
    Status runServer(const svc::LisConf& lis);

    // Every RPC server's first look at a packet: the task limit, then the
    // embedding service's pre-hook.
    bool preHookCB(packets::QEPacket& pkt, const qerpc::RPCConnPtr& conn);
    // Heartbeats go back as they came.
    Status cb(packets::HBPacket& pkt, const qerpc::RPCConnPtr& conn);

private:
    void PprofInit();
    void countConnections(int64_t& tcp, int64_t& udp) const;
    Status serverInit();
    void HTTPServ();
    qerpc::ServerConfig rpcConfig(const qetcp::CloseCallback& onClose) const;
    Status tcpServer(const svc::LisConf& lis, const std::string& url);
    Status loopServer(const svc::LisConf& lis, const std::string& url, bool logListen);
    Status udpServer(const svc::LisConf& lis, const std::string& host, int port, bool multicast);
    void countTasks();
    void serveOn(std::function<void()> serve);

    int64_t totalRPC = 0;
    std::string region, msname, msver, githash;
    std::vector<svc::LisConf> listen;
    svc::PublicConf pubConf;
    svc::HTTPConf httpConf;
    HttpRouterRegister httpRouterReg;
    GrpcServiceRegister grpcServiceRegister;
    QErpcServiceRegister qerpcServiceRegister;
    qerpc::ServicePtr qerpcService;
    int32_t qerpcMaxSession = 100000;
    std::vector<std::unique_ptr<qerpc::RPCTCPServer>> tcplis;
    std::vector<qerpc::RPCUDPServerPtr> udplis;
    std::vector<std::unique_ptr<qerpc::RPCLoopServer>> epolllis;
    std::vector<std::unique_ptr<grpc::Server>> grpclis;
    std::atomic<int64_t> maxtk;
    std::atomic<int64_t> curtk{1};
    qetcp::CloseCallback qerpcTCPCloseCB, qerpcUDPCloseCB, qerpcLoopCloseCB;
    PreHookCB upreHookCB;
    std::unique_ptr<timingwheel::TimingWheel> tw;
    std::shared_ptr<qerpc::RpcProf> prof;
    qorvpprof::Health healthCallback;
    qorvpprof::ConfigCB confCallback;
    std::unique_ptr<qorvpprof::PprofAdv> PprofObj;
    qorvpprof::ClockPtr pprofClock;
    std::unique_ptr<qorvpprof::Periodic> reporter;
    // The lists grow while the admin pages may already read them.
    mutable std::mutex listMu;

    // The HTTP front end binds the host its URI names.
    std::string httpHost, httpsHost;
    std::unique_ptr<httpserver::Server> httpSrv;
    std::vector<std::thread> serving;
    std::mutex counterMu;
    std::condition_variable counterWake;
    bool stopping = false;
    std::thread counter;
};

// Session limit 100000, task limit 2,000,000; the timing wheel when an entry
// asks for the event-loop server; the task counter runs from now on.
std::unique_ptr<MultiServ> NewMultiServ(std::vector<svc::LisConf> listen, svc::PublicConf pub, svc::HTTPConf http);

}  // namespace pellwin::rpcmultiserv
