// The KCP mode of a UDP client connection and the datagram demultiplexer
// that lets plain "Qp" datagrams and KCP segments share one socket.
#include "logs/qelog.h"
#include "qerpc/packets/readers.h"
#include "qerpc/qetcp/bufreader.h"
#include "qerpc/udpcliconn.h"

namespace pellwin::qerpc {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kKcpTick{10};
constexpr size_t kDatagramMax = 1500;

bool isQp(const uint8_t* d, size_t n) { return n >= 2 && d[0] == 'Q' && d[1] == 'p'; }

}  // namespace

void UDPCliConn::KCPStart(uint32_t conv, const KcpSetting& setting) {
    if (Kcp()) return;  // once per connection
    auto kcp = std::make_shared<KcpStream>(conv, cli_, rudpbufMaxSize_);
    if (!kcp->ok()) {
        logs::DefaultLog()->Errorf("%s, KCPStart(%d), no memory for the control block.", String(), conv);
        return;
    }
    std::atomic_store(&kcp_, kcp);
    KCPSet(setting);
    rudpflag_.store(true);
    (void)tasks_.SpawnLoop([this, kcp] { kcpClock(kcp); });
    (void)tasks_.SpawnLoop([this, kcp] { qerpc_readloop(kcp); });
}

void UDPCliConn::ReadExit() {
    (void)readExit_->TrySend(1);
    if (auto c = cli_->Current()) c->WakeReader();
}

void UDPCliConn::KCPSet(const KcpSetting& setting) {
    if (auto k = Kcp()) k->Set(setting);
}

void UDPCliConn::SetRUDP(bool on) {
    if (on && !Kcp()) return;
    rudpflag_.store(on);
}

Result<packets::PacketPtr> UDPCliConn::readDatagram(const uint8_t* data, size_t n) {
    auto conn = cli_->Current();
    Bytes key = conn ? conn->FixAESKey() : Bytes();
    if (conn && conn->AutoCrypt() && !key.empty()) {
        BytesReader r(data, n);
        return packets::ReadUDPPacketAdv(r, true, key);
    }
    return packets::UnpackUDPQERPC(data, n);
}

void UDPCliConn::Demux(const uint8_t* data, size_t n, bool onTask) {
    auto log = logs::DefaultLog();
    if (isQp(data, n)) {
        auto r = readDatagram(data, n);
        if (!r.ok()) {
            // One bad datagram is dropped alone; the connection reads on.
            log->Errorf("%s, packets.ReadUDPPacket(), error: %s.", String(), r.error());
            return;
        }
        Route(std::shared_ptr<packets::QEPacket>(std::move(r).value()), onTask);
        return;
    }
    if (rudpflag_.load()) {
        if (auto k = Kcp()) k->Input(data, n);
        return;
    }
    log->Warnf("not support: %s.", HexEncode(std::string_view(reinterpret_cast<const char*>(data), n)));
}

Result<UDPCliConnPtr> MakeUDPCliConn(ServicePtr svc, qeudp::ClientConnPtr cli, int maxBufSize) {
    UDPCliConn::Options opt;
    opt.rudpbufMaxSize = maxBufSize;
    auto c = std::make_shared<UDPCliConn>(std::move(svc), std::move(cli), opt);
    c->startDatagramLoop();
    return c;
}

void UDPCliConn::startDatagramLoop() {
    (void)tasks_.SpawnLoop([this] { datagramLoop(); });
}

void UDPCliConn::datagramLoop() {
    auto log = logs::DefaultLog();
    uint8_t data[kDatagramMax];
    for (;;) {
        if (ctx_->Done()) {
            log->Warnf("tcc.ctx.Done(), HB exit.");
            return;
        }
        auto conn = cli_->Current();
        if (!conn || conn->HandleClose()->Done()) {
            log->Warnf("cli.Ctx.Done(), read exit.");
            return;
        }
        if (TakeReadExit()) {
            log->Warnf("readexitchan, read exit.");
            break;
        }
        auto r = conn->Read(data, sizeof data);
        if (!r.ok()) {
            if (r.error().isEof()) break;
            if (!qeudp::IsReadWoken(r.error())) log->Errorf("cli.Read(), error: %s.", r.error());
            continue;
        }
        Demux(data, r.value(), runGo_.load());
    }
    log->Warnf("exit readloop.");
}

void UDPCliConn::kcpClock(const std::shared_ptr<KcpStream>& kcp) {
    auto log = logs::DefaultLog();
    const ContextPtr& ctx = ctx_;
    auto closed = cli_->HandleClose();
    const auto& readExit = readExit_;
    for (;;) {
        if (ctx->Done()) {
            log->Warnf("ikcp_update, tcc.ctx.Done(), HB exit.");
            return;
        }
        if (closed->Done()) {
            log->Warnf("ikcp_update, tcc.ClientConn.Ctx.Done(), read exit.");
            return;
        }
        if (readExit->TryRecv()) {
            log->Warnf("ikcp_update, readexitchan, read exit.");
            return;
        }
        kcp->Update(static_cast<uint32_t>(iclock() & 0xFFFFFFFFu));
        closed->WaitFor(kKcpTick);
    }
}

void UDPCliConn::qerpc_readloop(const std::shared_ptr<KcpStream>& kcp) {
    auto log = logs::DefaultLog();
    const ContextPtr& ctx = ctx_;
    auto closed = cli_->HandleClose();
    const auto& readExit = readExit_;
    const auto& cli = cli_;
    qetcp::BufReader in(*kcp);
    for (;;) {
        if (ctx->Done()) {
            log->Warnf("tcc.ctx.Done(), HB exit.");
            break;
        }
        if (closed->Done()) {
            log->Warnf("cli.Ctx.Done(), read exit.");
            break;
        }
        if (readExit->TryRecv()) {
            log->Warnf("readexitchan, read exit.");
            break;
        }
        auto conn = cli->Current();
        Bytes key = conn ? conn->FixAESKey() : Bytes();
        auto r = conn && conn->AutoCrypt() && !key.empty() ? packets::ReadTCPPacketAdv(in, true, key)
                                                           : packets::ReadTCPPacket(in);
        if (!r.ok()) {
            if (r.error().isEof()) {
                log->Errorf("%s, packets.ReadTCPPacket(), error: %s.", cli->String(), r.error());
                break;
            }
            continue;  // the read time-out, or a frame that does not parse
        }
        Route(std::shared_ptr<packets::QEPacket>(std::move(r).value()), runGo_.load());
    }
    log->Debugf("qerpc_readloop, exit.");
}

}  // namespace pellwin::qerpc
