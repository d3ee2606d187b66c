#include "qerpc/p2prudp.h"

#include "logs/qelog.h"

namespace pellwin::qerpc {
namespace {

constexpr int64_t kP2PReadTimeout = 15;

}  // namespace

P2PRudp::P2PRudp(ServicePtr svc, qeudp::AdvServer adv, qeudp::udp::endpoint srv, int maxBuf)
    : si(std::move(svc)),
      LAddr_(adv.local),
      srvAddr(srv),
      conn(adv.server->GetRawUDPConn()),
      udpServer(std::move(adv.server)),
      maxBufSize(maxBuf) {}

P2PRudp::~P2PRudp() {
    if (us) us->Stop();
    if (serving_.joinable()) serving_.join();
    (void)udpServer->Close();
    tasks_.JoinAll();
}

Result<std::pair<P2PRudpPtr, UDPCliConnPtr>> NewP2PRudp(const std::string& srvAddr, ServicePtr si, int maxBufSize,
                                                        bool withServer) {
    if (maxBufSize < kMinRudpBuf) maxBufSize = kMinRudpBuf;
    auto srv = qeudp::ResolveUDP4(srvAddr);
    if (!srv) return srv.error();
    auto adv = qeudp::NewUDPServerAdv(srvAddr);
    if (!adv) return adv.error();
    auto pr = std::make_shared<P2PRudp>(si, std::move(adv).value(), srv.value(), maxBufSize);
    if (withServer) {
        // Probes of test servers come from addresses without a connection.
        ServerConfig cfg;
        cfg.Service = si;
        pr->us = std::make_shared<RPCUDPServer>(pr->udpServer, pr->LAddr_.address().to_string(), pr->LAddr_.port(),
                                                6, cfg);
        pr->serving_ = std::thread([us = pr->us] { us->Serve(); });
    }
    auto vconn = pr->udpServer->GetUDPConn(srv.value());
    if (!vconn.ok()) return Error::Format("pr.udpServer.GetUDPConn(%s), %s", srvAddr, vconn.error());
    auto cli = qeudp::MakeClientConn(vconn.value(), srvAddr, kP2PReadTimeout);
    pr->p2pSrv = MakeUDPCliConn(si, cli, maxBufSize).value();
    logs::DefaultLog()->Debugf("pr.p2pSrv.lAddr: %s, rAddr: %s.", pr->p2pSrv->LocalAddr(), pr->p2pSrv->RemoteAddr());
    return std::make_pair(pr, pr->p2pSrv);
}

Result<UDPCliConnPtr> P2PRudp::MakeP2pHoleConn(const std::string& peer) {
    p2pSrv->ReadExit();
    auto addr = qeudp::ResolveUDP4(peer);
    if (!addr) return Error::Format("net.ResolveUDPAddr(), %s", addr.error());
    auto vconn = udpServer->GetUDPConn(addr.value());
    if (!vconn.ok()) return Error::Format("pr.udpServer.GetUDPConn(%s), %s", peer, vconn.error());
    auto cli = qeudp::MakeClientConn(vconn.value(), peer, kP2PReadTimeout);
    p2pucc = MakeUDPCliConn(si, cli, maxBufSize).value();
    (void)tasks_.SpawnLoop([closed = p2pucc->HandleClose(), peer] {
        closed->Wait();
        logs::DefaultLog()->Warnf("p2pucc, raddr: %s, close ctx.Done().", peer);
    });
    logs::DefaultLog()->Debugf("pr.p2pucc.lAddr: %s, rAddr: %s.", p2pucc->LocalAddr(), p2pucc->RemoteAddr());
    return p2pucc;
}

}  // namespace pellwin::qerpc
