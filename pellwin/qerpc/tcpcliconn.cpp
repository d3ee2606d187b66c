#include "qerpc/tcpcliconn.h"

#include <algorithm>

#include "logs/qelog.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/packets/readers.h"
#include "qerpc/qetcp/bufreader.h"
#include "qerpc/stacktext.h"

namespace pellwin::qerpc {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::string linkName(const qetcp::ConnectionPtr& c) { return Sprintf("%s-%s", c->LocalAddr(), c->RemoteAddr()); }

Result<TCPCliConnPtr> dail(const std::string& url, const qetcp::TLSClientConfig& tls, ServicePtr svc,
                           milliseconds dialTimeout, tcpCliCallBack onConnect, bool autoReconnection) {
    auto cli = std::make_shared<TCPCliConn>(url, tls, std::move(svc), dialTimeout, std::move(onConnect),
                                            autoReconnection);
    auto st = cli->Start();
    if (!st) return Result<TCPCliConnPtr>(cli, st.error());
    return cli;
}

}  // namespace

Result<TCPCliConnPtr> Dail(const std::string& url, const qetcp::TLSClientConfig& tls, ServicePtr svc,
                           milliseconds dialTimeout, tcpCliCallBack onConnect) {
    return dail(url, tls, std::move(svc), dialTimeout, std::move(onConnect), true);
}

Result<TCPCliConnPtr> DailNoReconn(const std::string& url, const qetcp::TLSClientConfig& tls, ServicePtr svc,
                                   milliseconds dialTimeout, tcpCliCallBack onConnect) {
    return dail(url, tls, std::move(svc), dialTimeout, std::move(onConnect), false);
}

TCPCliConn::TCPCliConn(std::string url, qetcp::TLSClientConfig tls, ServicePtr svc, milliseconds dialTimeout,
                       tcpCliCallBack onConnect, bool autoReconnection)
    : ctx_(Context::WithCancel(Context::Background())),
      cli_(std::move(url), std::move(tls), dialTimeout),
      svc_(svc ? std::move(svc) : std::make_shared<Service>()),
      wp_(ClientPool()),
      autoReconnection_(autoReconnection),
      onConnect_(std::move(onConnect)) {}

TCPCliConn::~TCPCliConn() {
    (void)Close();
    if (loop_.joinable()) loop_.join();
    tasks_.JoinAll();
}

Status TCPCliConn::Start() {
    loop_ = std::thread([this] { loop(); });
    auto first = firstResult_.Recv();
    if (first && *first) return **first;
    return Ok();
}

Status TCPCliConn::Close() {
    stopDail_.store(true);
    ctx_->Cancel();
    return Ok();
}

void TCPCliConn::loop() {
    auto log = logs::DefaultLog();
    std::vector<CloseStepPtr> steps;
    auto report = [&](std::optional<Error> result) {
        if (!isFirst_) return;
        isFirst_ = false;
        (void)firstResult_.TrySend(std::move(result));
    };
    for (;;) {
        auto st = cli_.Connect();
        if (!st) {
            report(st.error());
            if (stopDail_.load() || !autoReconnection_.load()) break;
            log->Debugf("cli.Connect(), waiting 3sec reconnect, error: %s.", st.error());
            if (ctx_->WaitFor(seconds(intervalSec_.load()))) break;
            continue;
        }
        report(std::nullopt);
        auto conn = cli_.Current();
        auto step = std::make_shared<CloseStep>();
        step->name = linkName(conn);
        log->Debugf("cli.Connect(), %s OK...", step->name);
        steps.erase(std::remove_if(steps.begin(), steps.end(), [](const CloseStepPtr& s) { return s->done.load(); }),
                    steps.end());
        steps.push_back(step);
        conn->NewCloseSignal(ctx_);
        tasks_.Spawn([this, conn, step] { reader(conn, step); });
        if (onConnect_) {
            tasks_.Spawn([weak = weak_from_this(), cb = onConnect_] {
                if (auto self = weak.lock()) RunGuarded([&] { cb(self); }, [&] { return self->String(); });
            });
        }

        auto closed = conn->HandleClose();
        bool end = false;
        auto lastBeat = std::chrono::steady_clock::now();
        for (;;) {
            // In slices of at most a second, so a period set after Dail
            // (SetHB, SetReadTimeout) holds from now on.
            auto due = lastBeat + seconds(hbSec_.load());
            auto now = std::chrono::steady_clock::now();
            if (now < due) {
                if (closed->WaitFor(std::min<std::chrono::steady_clock::duration>(due - now, seconds(1)))) {
                    end = ctx_->Done();
                    break;
                }
                continue;
            }
            lastBeat = now;
            if (!autohb_.load()) continue;
            packets::HBPacket hb;
            hb.protoType = packets::kProtoStream;
            auto w = hb.Write(*conn);
            if (!w.ok()) {
                log->Errorf("%s, hb.Write(), error: %s.", step->name, w.error());
                // A link that cannot send is dead: closing it now lets the
                // loop reconnect instead of waiting out the read time-out.
                runCloseStep(*step);
                break;
            }
        }
        if (end) break;
        if (!autoReconnection_.load()) {
            log->Debugf("%s, loopEnd,autoReconnection: %v, Reconnect skip, Close TCPCliConn.", step->name, false);
            break;
        }
        log->Debugf("%s, loopEnd, goto Connect.", step->name);
        if (ctx_->WaitFor(seconds(intervalSec_.load()))) break;
    }
    report(Error("tcc: closed"));
    for (auto& s : steps) runCloseStep(*s);
}

void TCPCliConn::runCloseStep(CloseStep& step) {
    if (step.done.exchange(true)) return;
    auto log = logs::DefaultLog();
    log->Debugf("%s, disconnect.", step.name);
    auto cur = cli_.Current();
    std::string current = cur ? linkName(cur) : std::string();
    if (cur && current == step.name) {
        (void)cur->Close();
        return;
    }
    log->Warnf("CloseNotMatch,当前连接: %s, 需要关闭的连接: %s, 不匹配，不执行: cli.Close() 方法.", current, step.name);
}

void TCPCliConn::reader(qetcp::ConnectionPtr conn, CloseStepPtr step) {
    auto log = logs::DefaultLog();
    qetcp::BufReader in(*conn);
    auto closed = conn->HandleClose();
    while (!closed->Done() && !ctx_->Done()) {
        (void)conn->SetReadDeadline(qetcp::Clock::now() + seconds(readTimeout_.load()));
        // The key is read once the frame has started to arrive: one set
        // right after the dial must already hold for the first answer.
        Status filled = in.Fill();
        Bytes key = conn->FixAESKey();
        bool adv = conn->AutoCrypt() && !key.empty();
        Result<packets::PacketPtr> r = Error("");
        if (!filled) r = filled.error();
        else r = adv ? packets::ReadTCPPacketAdv(in, true, key) : packets::ReadTCPPacket(in);
        if (!r.ok()) {
            if (!r.error().isEof()) {
                Error e = Error::Format(adv ? "packets.ReadTCPPacketAdv(), error: %s" : "packets.ReadTCPPacket(), error: %s",
                                        r.error());
                log->Debugf("%s, handleConnect exit, error: %s.", step->name, e);
            }
            break;
        }
        std::shared_ptr<packets::QEPacket> pkt(std::move(r).value());
        if (runGo_.load()) {
            auto st = wp_.AddWoker([weak = weak_from_this(), pkt, conn] {
                if (auto self = weak.lock())
                    RunGuarded([&] { self->handlePacket(pkt, conn); }, [&] { return conn->String(); });
            });
            if (!st) log->Warnf("tcc.wp.AddWoker(), %s.", st.error());
        } else {
            RunGuarded([&] { handlePacket(pkt, conn); }, [&] { return conn->String(); });
        }
    }
    runCloseStep(*step);
    log->Debugf("%s, read exit.", step->name);
}

template <typename Fn>
void TCPCliConn::editCallbacks(Fn&& edit) {
    std::lock_guard<std::mutex> l(mu_);
    auto next = std::make_shared<Callbacks>(*cbs_);
    edit(*next);
    std::atomic_store(&cbs_, std::shared_ptr<const Callbacks>(std::move(next)));
}

void TCPCliConn::handlePacket(const std::shared_ptr<packets::QEPacket>& pkt, const qetcp::ConnectionPtr& conn) {
    auto log = logs::DefaultLog();
    auto cbs = callbacks();
    const Callbacks& cb = *cbs;
    RPCConnPtr rc = conn;
    if (cb.PreHookCB && !cb.PreHookCB(*pkt, rc).ok()) return;
    Status st;
    switch (pkt->Kind()) {
    case packets::PacketKind::AV: {
        auto& p = static_cast<packets::AVPacket&>(*pkt);
        if (cb.AVCB) {
            st = cb.AVCB(p, rc);
        } else {
            log->Warnf("%s, AVPacket not support, MessageType: %d, Payload Length: %d.", conn->RemoteAddr(),
                       p.MessageType, p.Payload.size());
        }
        break;
    }
    case packets::PacketKind::File: {
        auto& p = static_cast<packets::FilePacket&>(*pkt);
        if (cb.FileCB) {
            st = cb.FileCB(p, rc);
        } else {
            log->Warnf("%s, FilePacket not support, MessageType: %d, Payload Length: %d, Offset: %d.",
                       conn->RemoteAddr(), p.MessageType, p.Payload.size(), p.Offset);
        }
        break;
    }
    case packets::PacketKind::Cmd: {
        auto cmd = std::static_pointer_cast<packets::CmdPacket>(pkt);
        if (cmd->RPCType == packets::kRPCAnswer && pending_.Send(cmd->CmdSeq, cmd)) return;
        if (cb.CmdCB) {
            st = cb.CmdCB(*cmd, rc);
        } else {
            auto r = DispatchCmd(*svc_, rc, *cmd, true);
            if (!r.ok()) st = r.error();
        }
        break;
    }
    case packets::PacketKind::Heartbeat:
        if (cb.HBCB) st = cb.HBCB(static_cast<packets::HBPacket&>(*pkt), rc);
        break;
    case packets::PacketKind::Customer: {
        auto& p = static_cast<packets::CustomerPacket&>(*pkt);
        if (cb.CustomerCB) {
            st = cb.CustomerCB(p, rc);
        } else {
            log->Warnf("%s, CustomerPacket not support, MessageType: %d, Length: %d, Payload Length: %d.",
                       conn->RemoteAddr(), p.MessageType, p.Length, p.Payload.size());
        }
        break;
    }
    case packets::PacketKind::Wakeup: {
        auto& p = static_cast<packets::WakeupPacket&>(*pkt);
        st = cb.WakeupCB ? cb.WakeupCB(p, rc) : defwakeupcb(p, rc);
        break;
    }
    default: st = Error("not support pkg.(type)"); break;
    }
    if (!st) log->Errorf("%s, handlePacket, error: %s.", conn->RemoteAddr(), st.error());
}

Result<std::shared_ptr<packets::CmdPacket>> TCPCliConn::newRequest(uint64_t seq, uint64_t cmdID,
                                                                   const google::protobuf::Message& req) const {
    auto pkt = std::make_shared<packets::CmdPacket>();
    pkt->protoType = packets::kProtoStream;
    pkt->MessageType = messageType_;
    pkt->Flag = packets::kFlagPlain;
    pkt->AutoCrypt = true;
    Bytes key = GetFixAESKey();
    pkt->Key = key.empty() ? packets::DefaultKey() : key;
    pkt->CmdSeq = seq;
    pkt->CmdID = cmdID;
    pkt->EncType = cryptType_.load();
    pkt->RPCType = packets::kRPCRequest;
    std::string body;
    if (!req.SerializeToString(&body)) return Error("proto: cannot encode message");
    pkt->Payload = ToBytes(body);
    return pkt;
}

Result<InvokeAnswer> TCPCliConn::Invoke(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) {
    auto conn = cli_.Current();
    uint32_t state = conn ? conn->GetState().value() : qetcp::kStateClosed;
    if (state != qetcp::kStateOpen) return Error::Format("connect status: %d, not Invoke", state);
    uint64_t seq = NextCmdSeq();
    auto pkt = newRequest(seq, cmdID, req);
    if (!pkt) return pkt.error();

    auto answers = std::make_shared<ReplyQueue>(2);
    pending_.Store(seq, answers);
    struct Forget {
        SafeChannel& table;
        uint64_t seq;
        ~Forget() { table.Close(seq); }
    } forget{pending_, seq};

    auto w = pkt.value()->Write(*conn);
    if (!w.ok()) {
        if (autoClose_.load()) (void)conn->Close();
        return w.error();
    }

    const int64_t timeoutMs = SyncWriteTimeoutMs.load();
    auto until = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    CmdPacketPtr answer;
    const bool cancellable = ctx && ctx != Context::Background();
    for (;;) {
        if (cancellable && ctx->Done()) return Error("ctx.Done()");
        auto left = until - std::chrono::steady_clock::now();
        if (left <= left.zero()) {
            if (autoClose_.load()) (void)conn->Close();
            return Error::Format("write cmdid: %d timeout(%dms), seq: %d, conn: %s", cmdID, timeoutMs, seq,
                                 conn->String());
        }
        // A cancellable context is looked at every few milliseconds.
        auto slice = cancellable ? std::min<std::chrono::steady_clock::duration>(left, milliseconds(5)) : left;
        if (answers->RecvFor(slice, answer) == RecvStatus::Ok) break;
    }
    auto decoded = DispatchCmd(*svc_, conn, *answer, false);
    InvokeAnswer out{answer, decoded.hasValue() ? decoded.takeValue().value_or(nullptr) : nullptr};
    if (!decoded.ok()) return Result<InvokeAnswer>(std::move(out), decoded.error());
    return out;
}

Status TCPCliConn::InvokeAsync(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) {
    auto r = InvokeAsyncAdv(ctx, cmdID, req);
    if (!r.ok()) return r.error();
    return Ok();
}

Result<uint64_t> TCPCliConn::InvokeAsyncAdv(const ContextPtr&, uint64_t cmdID, const google::protobuf::Message& req) {
    auto conn = cli_.Current();
    if (!conn) return Result<uint64_t>(uint64_t{0}, Error::Format("tcc.GetState, %s", qetcp::NotInitConnection()));
    uint32_t state = conn->GetState().value();
    if (state != qetcp::kStateOpen)
        return Result<uint64_t>(uint64_t{0}, Error::Format("connect status: %d, not Invoke", state));
    uint64_t seq = NextCmdSeq();
    auto pkt = newRequest(seq, cmdID, req);
    if (!pkt) return Result<uint64_t>(seq, pkt.error());
    auto w = pkt.value()->Write(*conn);
    if (!w.ok()) return Result<uint64_t>(seq, w.error());
    return seq;
}

void TCPCliConn::SetHB(int sec) {
    if (sec >= 10) hbSec_.store(sec);
}

void TCPCliConn::SetReadTimeout(int sec) {
    if (sec < 9 || sec > 360) return;
    readTimeout_.store(sec);
    hbSec_.store(sec / 3);
}

void TCPCliConn::SetInterval(int sec) {
    if (sec > 0) intervalSec_.store(sec);
}

void TCPCliConn::SetFixAESKey(const Bytes& key) {
    std::lock_guard<std::mutex> l(mu_);
    fixAESKey_ = key;
}

Bytes TCPCliConn::GetFixAESKey() const {
    std::lock_guard<std::mutex> l(mu_);
    return fixAESKey_;
}

void TCPCliConn::SetWakeupCB(WakeupCallBack cb) {
    if (!cb) return;
    editCallbacks([&](Callbacks& c) { c.WakeupCB = std::move(cb); });
}

void TCPCliConn::SetPreHookCB(pkgCallBack cb) {
    editCallbacks([&](Callbacks& c) { c.PreHookCB = std::move(cb); });
}

void TCPCliConn::SetHBCB(hbCallBack cb) {
    editCallbacks([&](Callbacks& c) { c.HBCB = std::move(cb); });
}

void TCPCliConn::SetCmdCB(cmdCallBack cb) {
    editCallbacks([&](Callbacks& c) { c.CmdCB = std::move(cb); });
}

void TCPCliConn::SetAVCB(avCallBack cb) {
    editCallbacks([&](Callbacks& c) { c.AVCB = std::move(cb); });
}

void TCPCliConn::SetCustomerCB(customerCallBack cb) {
    editCallbacks([&](Callbacks& c) { c.CustomerCB = std::move(cb); });
}

void TCPCliConn::SetFileCB(fileCallBack cb) {
    editCallbacks([&](Callbacks& c) { c.FileCB = std::move(cb); });
}

}  // namespace pellwin::qerpc
