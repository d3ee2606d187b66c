#include "qerpc/qeudp/server.h"

#include "logs/qelog.h"

namespace pellwin::qeudp {
namespace {

constexpr size_t kReadBufferSize = 1500;
// A flood of new senders against a full table logs once in this while.
constexpr std::chrono::seconds kRefusedLogEvery{10};

const ServerShape kPlainShape{4096, 4096, 4096, true, 0};
const ServerShape kAdvShape{1024, 2048, 2048, false, 20};

udp::endpoint listenEndpoint(const std::string& ip, int port) {
    boost::system::error_code ec;
    auto addr = boost::asio::ip::make_address(ip, ec);
    if (ec) addr = boost::asio::ip::address_v4::any();
    return udp::endpoint(addr, static_cast<uint16_t>(port));
}

}  // namespace

UDPServer::UDPServer(UDPSocketPtr socket, int port, const ServerShape& shape, std::string localAddr)
    : port_(port),
      ctx_(Context::WithCancel(Context::Background())),
      conn_(std::move(socket)),
      conns_(sess::NewSessions<ConnectionPtr>(shape.limit)),
      newConn_(shape.newConn),
      closeConn_(std::make_shared<CloseQueue>(shape.closeChan)),
      sendChan_(std::make_shared<SendQueue>(shape.sendChan)),
      localAddr_(std::move(localAddr)) {
    conns_->UseCmap(shape.shardedTable);
    reader_ = std::thread([this] { readLoop(); });
    writer_ = std::thread([this] { writeLoop(); });
    closer_ = std::thread([this] { closeLoop(); });
}

UDPServer::~UDPServer() {
    (void)Close();
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    if (closer_.joinable()) closer_.join();
}

Result<UDPServerPtr> NewUDPServer(const std::string& ip, int port, int32_t maxConn) {
    auto sock = UDPSocket::Listen(listenEndpoint(ip, port), false);
    if (!sock) return sock.error();
    ServerShape shape = kPlainShape;
    shape.limit = maxConn;
    return std::make_shared<UDPServer>(std::move(sock).value(), port, shape, std::string());
}

Result<AdvServer> NewUDPServerAdv(const std::string& remote) {
    auto raddr = ResolveUDP4(remote);
    if (!raddr) return raddr.error();
    udp::endpoint local;
    {
        auto probe = UDPSocket::Dial(raddr.value());
        if (!probe) return probe.error();
        auto again = ResolveUDP4(probe.value()->LocalAddr());
        if (!again)
            return Error::Format("net.ResolveUDPAddr(\"udp4\", conn.LocalAddr().String()), %s", again.error());
        local = again.value();
        (void)probe.value()->Close();
    }
    auto sock = UDPSocket::Listen(udp::endpoint(boost::asio::ip::address_v4::any(), local.port()), false);
    if (!sock) return sock.error();
    auto srv = std::make_shared<UDPServer>(std::move(sock).value(), local.port(), kAdvShape, EndpointText(local));
    return AdvServer{std::move(srv), local};
}

ConnectionPtr UDPServer::newVirtual(const udp::endpoint& remote) {
    return NewConnection(ctx_, conn_, remote, readTimeout_.load(), sendChan_, closeConn_);
}

Result<ConnectionPtr> UDPServer::Accept() {
    if (!ctx_->Done()) {
        auto c = newConn_.Recv();
        if (c && !ctx_->Done()) return *c;
    }
    return Error::Format("ctx.Done(), exit Accept: %s(%d)", localAddr_, port_);
}

Result<ConnectionPtr> UDPServer::AcceptFor(std::chrono::milliseconds wait) {
    if (!ctx_->Done()) {
        ConnectionPtr c;
        auto got = newConn_.RecvFor(wait, c);
        if (got == RecvStatus::Timeout && !ctx_->Done()) return ConnectionPtr();
        if (got == RecvStatus::Ok && !ctx_->Done()) return c;
    }
    return Error::Format("ctx.Done(), exit Accept: %s(%d)", localAddr_, port_);
}

void UDPServer::noteRefused(const std::string& key, const Error& why) {
    ++refused_;
    refusedTotal_.fetch_add(1);
    auto now = std::chrono::steady_clock::now();
    if (refusedLogged_ != std::chrono::steady_clock::time_point{} && now - refusedLogged_ < kRefusedLogEvery) return;
    logs::DefaultLog()->Warnf("UDPServer, sessions full (%d), new senders dropped: %d, last %s, %s.",
                              static_cast<int64_t>(conns_->Max()), static_cast<int64_t>(refused_), key, why);
    refusedLogged_ = now;
    refused_ = 0;
}

Status UDPServer::Close() {
    auto st = conn_->Close();
    if (!st) return st;
    ctx_->Cancel();
    // Waiters on the queues go now: nothing drains them any more.
    newConn_.Close();
    sendChan_->Close();
    closeConn_->Close();
    return Ok();
}

Result<ConnectionPtr> UDPServer::GetUDPConn(const udp::endpoint& remoteAddr) {
    auto c = newVirtual(remoteAddr);
    auto pushed = conns_->Push(EndpointText(remoteAddr), c);
    if (!pushed.ok()) {
        logs::DefaultLog()->Debugf("ts.conns.Push(remoteAddr.String(), c), error: %s.", pushed.error());
        return Result<ConnectionPtr>(c, pushed.error());
    }
    return c;
}

void UDPServer::readLoop() {
    auto log = logs::DefaultLog();
    uint8_t data[kReadBufferSize];
    while (!ctx_->Done()) {
        udp::endpoint from;
        auto r = conn_->ReadFrom(data, sizeof data, from);
        if (!r.ok()) {
            if (r.error().text().find("use of closed network connection") != std::string::npos) {
                log->Warnf("ts.conn.ReadFromUDP(data), exit readLoop, error: %s.", r.error());
                return;
            }
            log->Warnf("ts.conn.ReadFromUDP(data), continue, error: %s.", r.error());
            continue;
        }
        size_t n = r.value();
        std::string key = EndpointText(from);
        auto known = conns_->Get(key);
        if (!known.ok()) {
            auto c = newVirtual(from);
            auto pushed = conns_->Push(key, c);
            if (!pushed.ok()) {
                noteRefused(key, pushed.error());
                continue;
            }
            // Queued first, so the connection Accept hands out has it.
            (void)c->Deliver(Bytes(data, data + n));
            if (!newConn_.Send(c)) return;  // closed meanwhile
            continue;
        }
        auto& c = known.value();
        // The queue takes a datagram while it has a free slot, whatever
        // its size; a full one drops it instead of holding the read task.
        // A flood at one sender logs once in a while, with what it cost.
        if (!c->Deliver(Bytes(data, data + n))) {
            ++skipped_;
            auto now = std::chrono::steady_clock::now();
            if (skippedLogged_ == std::chrono::steady_clock::time_point{} || now - skippedLogged_ >= kRefusedLogEvery) {
                auto queued = static_cast<int64_t>(c->Queued());
                log->Warnf("%s, v.(*Connection).recvChan).Len is limit(%d-%d<%d), skip (%d skipped).", key,
                           static_cast<int64_t>(kRecvQueueSize), queued, static_cast<int64_t>(n),
                           static_cast<int64_t>(skipped_));
                skippedLogged_ = now;
                skipped_ = 0;
            }
        }
    }
    log->Warnf("ts.ctx.Done(), exit readLoop.");
}

void UDPServer::writeLoop() {
    auto log = logs::DefaultLog();
    for (;;) {
        auto s = sendChan_->Recv();
        if (s && s->pending) s->pending->fetch_sub(1);
        if (!s || ctx_->Done()) break;
        auto w = conn_->WriteTo(s->data.data(), s->data.size(), s->addr);
        // One peer that cannot be reached must not stop the others.
        if (!w.ok()) log->Debugf("ts.conn.WriteToUDP(s.data, s.addr), error: %s.", w.error());
    }
    log->Debugf("ts.ctx.Done(), exit writeLoop.");
}

void UDPServer::closeLoop() {
    auto log = logs::DefaultLog();
    for (;;) {
        auto note = closeConn_->Recv();
        if (!note || ctx_->Done()) return;
        auto c = note->conn.lock();
        if (c && conns_->CompareAndRemove(note->addr, c))
            log->Debugf("UDPServer, remove conn: %s (%d).", note->addr, conns_->Len());
    }
}

}  // namespace pellwin::qeudp
