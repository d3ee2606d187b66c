#include "qerpc/udpcliconn.h"

#include "logs/qelog.h"
#include "qerpc/packets/hbpacket.h"
#include "qerpc/packets/readers.h"
#include "qerpc/stacktext.h"

namespace pellwin::qerpc {
namespace {

using std::chrono::seconds;

Status defaultHB(packets::HBPacket& pkt, const RPCConnPtr& conn) {
    logs::DefaultLog()->Debugf("%s, HBPacket, MessageType: %d.", conn->RemoteAddr(), pkt.MessageType);
    return Ok();
}

}  // namespace

std::set<uint64_t> DefaultUndialledCmds() { return {93, 104, 105}; }

UDPCliConn::UDPCliConn(ServicePtr svc, qeudp::ClientConnPtr cli, const Options& opt)
    : ctx_(Context::WithCancel(Context::Background())),
      cli_(std::move(cli)),
      svc_(svc ? std::move(svc) : std::make_shared<Service>()),
      autohb_(opt.autohb),
      runGo_(opt.runGo),
      autoClose_(opt.autoClose),
      allowedCmds_(opt.allowedCmds),
      rudpbufMaxSize_(std::max(opt.rudpbufMaxSize, kMinRudpBuf)) {}

UDPCliConn::~UDPCliConn() {
    (void)Close();
    tasks_.JoinAll();
}

Result<UDPCliConnPtr> DailUDP(const std::string& addr, ServicePtr svc, int64_t readTimeoutSec,
                              udpCliCallBack onConnect) {
    UDPCliConn::Options opt;
    opt.autohb = true;
    opt.runGo = true;
    auto c = std::make_shared<UDPCliConn>(std::move(svc), qeudp::NewClientConn(addr, readTimeoutSec), opt);
    c->startDialTask(std::move(onConnect));
    auto first = c->FirstResult().Recv();
    if (first && *first) return Result<UDPCliConnPtr>(c, **first);
    return c;
}

void UDPCliConn::startDialTask(udpCliCallBack onConnect) {
    (void)tasks_.SpawnLoop([this, cb = std::move(onConnect)] { dialTask(cb); });
}

void UDPCliConn::dialTask(const udpCliCallBack& onConnect) {
    auto log = logs::DefaultLog();
    auto st = cli_->Connect();
    if (!st) {
        log->Errorf("cli.Connect(), error: %s.", st.error());
        (void)firstResult_.TrySend(st.error());
        return;
    }
    (void)firstResult_.TrySend(std::nullopt);
    if (onConnect) {
        // The callback may keep the connection, so it gets an owning
        // reference, and none once the owner has let go.
        (void)tasks_.Spawn([weak = weak_from_this(), onConnect] {
            if (auto s = weak.lock()) RunGuarded([&] { onConnect(s); }, [&] { return s->String(); });
        });
    }
    (void)tasks_.SpawnLoop([this] { readerTask(); });
    auto closed = cli_->HandleClose();

    auto lastBeat = std::chrono::steady_clock::now();
    for (;;) {
        // In slices of at most a second, so a period set later holds.
        auto due = lastBeat + seconds(hbSec_.load());
        auto now = std::chrono::steady_clock::now();
        if (now < due) {
            if (closed->WaitFor(std::min<std::chrono::steady_clock::duration>(due - now, seconds(1))) || ctx_->Done())
                break;
            continue;
        }
        lastBeat = now;
        if (!autohb_.load()) continue;
        packets::HBPacket hb;
        hb.protoType = packets::kProtoDatagram;
        auto w = hb.Write(*cli_);
        if (!w.ok()) {
            log->Errorf("hb.Write(), error: %s.", w.error());
            break;
        }
    }
    (void)cli_->Close();
}

void UDPCliConn::readerTask() {
    auto log = logs::DefaultLog();
    for (;;) {
        auto conn = cli_->Current();
        if (!conn || conn->HandleClose()->Done() || ctx_->Done()) break;
        // The read time-out only bounds how long the reader goes without
        // looking at the close signals.
        Bytes key = conn->FixAESKey();
        auto r = conn->AutoCrypt() && !key.empty() ? packets::ReadUDPPacketAdv(*conn, true, key)
                                                   : packets::ReadUDPPacket(*conn);
        if (!r.ok()) {
            if (r.error().isEof()) break;
            continue;
        }
        Route(std::shared_ptr<packets::QEPacket>(std::move(r).value()), runGo_.load());
    }
    log->Debugf("UDPCliConn, read exit.");
}

void UDPCliConn::Route(std::shared_ptr<packets::QEPacket> pkt, bool onTask) {
    if (!admitted(*pkt)) return;
    ReaderStep step = ReaderStep::Route;
    RunGuarded([&] { step = MatchAnswerOnReader(pkt, *callbacks(), pending_, borrowed()); }, [&] { return String(); });
    if (step == ReaderStep::Done) return;
    const bool hooked = step == ReaderStep::RouteHooked;
    if (onTask) {
        // A refused route is logged by the group and the packet dropped.
        (void)tasks_.Spawn(
            [this, pkt, hooked] { RunGuarded([&] { handlePacket(pkt, hooked); }, [&] { return String(); }); });
        return;
    }
    RunGuarded([&] { handlePacket(pkt, hooked); }, [&] { return String(); });
}

RPCConnPtr UDPCliConn::borrowed() { return RPCConnPtr(RPCConnPtr(), static_cast<qetcp::RPCConn*>(this)); }

bool UDPCliConn::admitted(packets::QEPacket& pkt) const {
    if (!allowedCmds_) return true;
    // A peer that nobody dialled may only knock: its other commands reach
    // no controller.
    auto* cmd = packets::PacketAs<packets::CmdPacket>(&pkt);
    if (cmd && !allowedCmds_->count(cmd->CmdID)) {
        logs::DefaultLog()->Debugf("%s, cmdid: %d from an undialled address, dropped.", RemoteAddr(), cmd->CmdID);
        return false;
    }
    return true;
}

void UDPCliConn::handlePacket(const std::shared_ptr<packets::QEPacket>& pkt, bool preHooked) {
    auto cbs = callbacks();
    RouteClientPacket(pkt, RouteTarget{*cbs, pending_, *svc_, borrowed(), RemoteAddr(), defaultHB, preHooked});
}

Status UDPCliConn::Close() {
    ctx_->Cancel();
    (void)cli_->Close();
    std::set<uint64_t> adv;
    {
        std::lock_guard<std::mutex> l(mu_);
        adv.swap(advSeqs_);
    }
    for (uint64_t seq : adv) pending_.DeleteAndClose(seq);
    return Ok();
}

RequestForm UDPCliConn::requestForm(CmdExtPtr ext) const {
    RequestForm f;
    f.protoType = rudpflag_.load() ? packets::kProtoStream : packets::kProtoDatagram;
    f.messageType = messageType_;
    f.cipher = cryptType_.load();
    f.key = GetFixAESKey();
    f.ext = std::move(ext);
    return f;
}

Result<InvokeAnswer> UDPCliConn::Invoke(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) {
    return invoke(ctx, cmdID, req, nullptr, autoClose_.load());
}

Result<InvokeAnswer> UDPCliConn::invoke(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                        CmdExtPtr ext, bool autoClose) {
    auto state = cli_->GetState();
    uint32_t s = state.ok() ? state.value() : qetcp::kStateClosed;
    if (s != qetcp::kStateOpen) return Error::Format("connect status: %d, not Invoke", s);
    const int64_t timeoutMs = SyncWriteTimeoutMs.load();
    CallSite site{pending_, *svc_, borrowed(), *this};
    site.timeoutMs = timeoutMs;
    site.closeOnWriteFailure = site.closeOnTimeout = autoClose;
    site.close = [&] { (void)cli_->Close(); };
    site.timeoutError = [&](uint64_t seq) {
        return Error::Format("write cmdid: %d, seq: %d timeout: %d", cmdID, seq, timeoutMs);
    };
    return RunCall(ctx, cmdID, req, requestForm(std::move(ext)), site);
}

Status UDPCliConn::InvokeAsync(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) {
    auto r = InvokeAsyncAdv(ctx, cmdID, req);
    if (!r.ok()) return r.error();
    return Ok();
}

Result<uint64_t> UDPCliConn::InvokeAsyncAdv(const ContextPtr&, uint64_t cmdID, const google::protobuf::Message& req) {
    return invokeAsyncAdv(cmdID, req, nullptr);
}

Result<uint64_t> UDPCliConn::invokeAsyncAdv(uint64_t cmdID, const google::protobuf::Message& req, CmdExtPtr ext) {
    auto state = cli_->GetState();
    uint32_t s = state.ok() ? state.value() : qetcp::kStateClosed;
    if (s != qetcp::kStateOpen)
        return Result<uint64_t>(uint64_t{0}, Error::Format("connect status: %d, not Invoke", s));
    return SendRequest(cmdID, req, requestForm(std::move(ext)), *this);
}

Result<size_t> UDPCliConn::Read(uint8_t* buf, size_t n) {
    if (rudpflag_.load()) {
        if (auto k = Kcp()) return k->Read(buf, n);
    }
    return cli_->Read(buf, n);
}

Result<size_t> UDPCliConn::Write(const uint8_t* buf, size_t n) {
    if (rudpflag_.load()) {
        if (IsClose()) return Error("use close connection");
        if (auto k = Kcp()) return k->Write(buf, n);
    }
    return cli_->Write(buf, n);
}

void UDPCliConn::SetHB(int sec) {
    if (sec >= 10) hbSec_.store(sec);
}

}  // namespace pellwin::qerpc
