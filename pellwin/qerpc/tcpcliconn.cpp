#include "qerpc/tcpcliconn.h"

#include <algorithm>

#include "logs/qelog.h"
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
    tasks_.JoinAll();
    // The readers have ended, so no route job comes after these.
    routes_.Wait();
}

Status TCPCliConn::Start() {
    (void)tasks_.SpawnLoop([this] { loop(); });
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
        (void)tasks_.SpawnLoop([this, conn, step] { reader(conn, step); });
        if (onConnect_) {
            (void)tasks_.Spawn([weak = weak_from_this(), cb = onConnect_] {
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
        auto cbs = callbacks();
        ReaderStep step = ReaderStep::Route;
        RunGuarded([&] { step = MatchAnswerOnReader(pkt, *cbs, pending_, conn); }, [&] { return conn->String(); });
        if (step == ReaderStep::Done) continue;
        const bool hooked = step == ReaderStep::RouteHooked;
        if (runGo_.load()) {
            // Counted, not owning: the client waits for its route jobs before
            // it goes, so dropping the last reference never leaves one behind.
            auto st = routes_.Add(wp_, [this, pkt, conn, hooked] {
                RunGuarded([&] { handlePacket(pkt, conn, hooked); }, [&] { return conn->String(); });
            });
            if (!st) log->Warnf("tcc.wp.AddWoker(), %s.", st.error());
        } else {
            RunGuarded([&] { handlePacket(pkt, conn, hooked); }, [&] { return conn->String(); });
        }
    }
    runCloseStep(*step);
    log->Debugf("%s, read exit.", step->name);
}

void TCPCliConn::handlePacket(const std::shared_ptr<packets::QEPacket>& pkt, const qetcp::ConnectionPtr& conn,
                              bool preHooked) {
    auto cbs = callbacks();
    RouteClientPacket(pkt, RouteTarget{*cbs, pending_, *svc_, conn, conn->RemoteAddr(), nullptr, preHooked});
}

RequestForm TCPCliConn::requestForm(CmdExtPtr ext) const {
    RequestForm f;
    f.protoType = packets::kProtoStream;
    f.messageType = messageType_;
    f.cipher = cryptType_.load();
    f.key = GetFixAESKey();
    f.ext = std::move(ext);
    return f;
}

Result<InvokeAnswer> TCPCliConn::Invoke(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) {
    return invoke(ctx, cmdID, req, nullptr, autoClose_.load());
}

Result<InvokeAnswer> TCPCliConn::invoke(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                        CmdExtPtr ext, bool closeOnWriteFailure) {
    auto conn = cli_.Current();
    uint32_t state = conn ? conn->GetState().value() : qetcp::kStateClosed;
    if (state != qetcp::kStateOpen) return Error::Format("connect status: %d, not Invoke", state);
    const int64_t timeoutMs = SyncWriteTimeoutMs.load();
    CallSite site{pending_, *svc_, conn, *conn};
    site.timeoutMs = timeoutMs;
    site.closeOnWriteFailure = closeOnWriteFailure;
    site.closeOnTimeout = autoClose_.load();
    site.close = [&] { (void)conn->Close(); };
    site.timeoutError = [&](uint64_t seq) {
        return Error::Format("write cmdid: %d timeout(%dms), seq: %d, conn: %s", cmdID, timeoutMs, seq,
                             conn->String());
    };
    return RunCall(ctx, cmdID, req, requestForm(std::move(ext)), site);
}

Status TCPCliConn::InvokeAsync(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) {
    auto r = InvokeAsyncAdv(ctx, cmdID, req);
    if (!r.ok()) return r.error();
    return Ok();
}

Result<uint64_t> TCPCliConn::InvokeAsyncAdv(const ContextPtr&, uint64_t cmdID, const google::protobuf::Message& req) {
    return invokeAsyncAdv(cmdID, req, nullptr);
}

Result<uint64_t> TCPCliConn::invokeAsyncAdv(uint64_t cmdID, const google::protobuf::Message& req, CmdExtPtr ext) {
    auto conn = cli_.Current();
    if (!conn) return Result<uint64_t>(uint64_t{0}, Error::Format("tcc.GetState, %s", qetcp::NotInitConnection()));
    uint32_t state = conn->GetState().value();
    if (state != qetcp::kStateOpen)
        return Result<uint64_t>(uint64_t{0}, Error::Format("connect status: %d, not Invoke", state));
    return SendRequest(cmdID, req, requestForm(std::move(ext)), *conn);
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

}  // namespace pellwin::qerpc
