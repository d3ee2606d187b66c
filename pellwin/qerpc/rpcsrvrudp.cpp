// The P2P face of the RPC UDP server: its accept loop for peers that send
// first, connections toward given addresses, and the receive loop that
// feeds both their plain datagrams and, in KCP mode, KCP.
#include "logs/qelog.h"
#include "qerpc/rpcudpserver.h"

namespace pellwin::qerpc {
namespace {

constexpr size_t kDatagramMax = 1500;
constexpr int64_t kP2PReadTimeout = 15;

}  // namespace

UDPCliConnPtr RPCUDPServer::makeP2PCliConn(const qeudp::ConnectionPtr& vconn, int maxBufSize, bool undialled) {
    UDPCliConn::Options opt;
    opt.rudpbufMaxSize = maxBufSize;
    opt.autoClose = false;
    if (undialled) opt.allowedCmds = UndialledCmds;
    return std::make_shared<UDPCliConn>(Service, qeudp::MakeClientConn(vconn, std::string(), kP2PReadTimeout), opt);
}

void RPCUDPServer::ServeP2P() {
    auto log = logs::DefaultLog();
    while (!ctx->Done()) {
        auto c = UDPServer->Accept();
        if (!c) {
            log->Errorf("srv.Accept(), error: %s.", c.error());
            return;
        }
        auto& vconn = c.value();
        log->Debugf("Accept, lAddr: %s, rAddr: %s.", vconn->LocalAddr(), vconn->RemoteAddr());
        auto conn = makeP2PCliConn(vconn, kMinRudpBuf, true);
        (void)tasks_.SpawnLoop([this, conn] { handleP2PConnect(conn); });
    }
    log->Warnf("ts.ctx.Done(), exit readLoop.");
}

Result<UDPCliConnPtr> RPCUDPServer::GetP2PConn(const std::string& remote, int maxBufSize) {
    auto addr = qeudp::ResolveUDP4(remote);
    if (!addr) return addr.error();
    auto vconn = UDPServer->GetUDPConn(addr.value());
    if (!vconn.ok()) return Error::Format("GetUDPConn(), %s", vconn.error());
    auto conn = makeP2PCliConn(vconn.value(), maxBufSize, false);
    conn->SetRunTK(false);
    (void)tasks_.SpawnLoop([this, conn] { handleP2PConnect(conn); });
    return conn;
}

void RPCUDPServer::handleP2PConnect(const UDPCliConnPtr& conn) {
    auto log = logs::DefaultLog();
    const std::string remote = conn->RemoteAddr();
    log->Debugf("%s, handleRUDPConnect, new connect.", remote);
    count.fetch_add(1);
    auto transport = conn->Transport()->Current();
    uint8_t data[kDatagramMax];
    std::optional<Error> exit;
    for (;;) {
        if (transport->HandleClose()->Done()) {
            exit = Error("conn.Ctx.Done()");
            break;
        }
        auto r = transport->Read(data, sizeof data);
        if (!r.ok()) {
            if (r.error().isEof()) {
                (void)conn->Close();
                break;
            }
            if (r.error().text() == "ctx.Done()") {
                exit = r.error();
                (void)conn->Close();
                break;
            }
            if (!qeudp::IsReadWoken(r.error())) log->Errorf("conn.ClientConn.Read(), error: %s.", r.error());
            continue;
        }
        // Packets go on tasks of their own; a malformed "Qp" datagram is
        // logged and skipped rather than ending the connection.
        conn->Demux(data, r.value(), true);
    }
    if (exit) log->Warnf("%s, handleRUDPConnect exit, error: %s.", remote, *exit);
    log->Infof("%s, handleRUDPConnect, UDP Close.", remote);
    if (conn->RUDP()) {
        // The server was made for this one camera.
        Stop();
        log->Infof("P2PUDPServer Stop.");
    }
    count.fetch_sub(1);
}

}  // namespace pellwin::qerpc
