#include "qorvrtsp/qorvlivesrv/session.h"

#include <ctime>

#include "logs/qelog.h"
#include "util/util.h"

namespace pellwin::qorvlivesrv {

namespace {
int64_t nowUnix() { return static_cast<int64_t>(std::time(nullptr)); }
}  // namespace

SessionOption WithId(std::string id) {
    return {[id = std::move(id)](Session& s) { s.id = id; }};
}

SessionOption WithKind(SessionKind kind) {
    return {[kind](Session& s) {
        if (kind == kKindMjpeg) {
            s.hasMjpeg = true;
            if (s.kind == 0) s.kind = kKindMjpeg;
            return;
        }
        s.kind = kind;
    }};
}

SessionOption OnClose(std::function<void(Session&)> fn) {
    return {[fn = std::move(fn)](Session& s) {
        std::lock_guard<std::mutex> l(s.customMu_);
        s.onClose = fn;
    }};
}

SessionOption WaitAudioReady() {
    return {[](Session& s) {
        std::lock_guard<std::mutex> l(s.mu_);
        s.waitAudioOk = true;
    }};
}

SessionOption WithExecutor(std::shared_ptr<Executor> exec) {
    return {[exec = std::move(exec)](Session& s) { s.exec_ = exec; }};
}

SessionOption WithRecordLimits(int64_t maxBytes, int64_t maxSec) {
    return {[maxBytes, maxSec](Session& s) {
        std::unique_lock<std::shared_mutex> l(s.recordLock);
        s.recordMaxBytes_ = maxBytes;
        s.recordMaxSec_ = maxSec;
    }};
}

Session::Session(EnginePtr engine, std::string streamPath)
    : srv(std::move(engine)), path(std::move(streamPath)), updateTime(nowUnix()) {}

Session::~Session() = default;

Session& Session::WithOption(const SessionOptions& opts) {
    for (const auto& o : opts) o.Apply(*this);
    return *this;
}

Session& Session::SetValue(const std::string& key, std::any value) {
    std::lock_guard<std::mutex> l(customMu_);
    custom[key] = std::move(value);
    return *this;
}

std::pair<std::any, bool> Session::GetValue(const std::string& key) const {
    std::lock_guard<std::mutex> l(customMu_);
    auto it = custom.find(key);
    if (it == custom.end()) return {std::any(), false};
    return {it->second, true};
}

Session& Session::CanAutoClose(bool on) {
    canAutoClose.store(on);
    return *this;
}

Session& Session::KeepAlive(int64_t seconds) {
    lifeTime.store(seconds);
    return *this;
}

Session& Session::Renewal(std::optional<int64_t> unixSeconds) {
    updateTime.store(unixSeconds ? *unixSeconds : nowUnix());
    return *this;
}

void Session::Close() {
    bool expected = false;
    if (!closing_.compare_exchange_strong(expected, true)) return;
    std::function<void(Session&)> fn;
    {
        std::lock_guard<std::mutex> l(customMu_);
        fn = onClose;
    }
    if (fn) fn(*this);
    status.store(-1);
    {
        // A replay waiting between packets sees the close at once.
        std::lock_guard<std::mutex> l(replayMu_);
    }
    replayCv_.notify_all();
    {
        std::lock_guard<std::mutex> l(mu_);  // no hand-on is under way
    }
    if (S && srv) srv->DelInSession(path);
    MjpegMgrPtr m;
    {
        std::lock_guard<std::mutex> l(customMu_);
        m = mjpeg;
    }
    if (m) m->Close();
}

std::optional<liveengine::hub::GroupStat> Session::EngineStat() const {
    if (!srv) return std::nullopt;
    return srv->Stat(path);
}

bool Session::HasSub() const {
    if (hasMjpeg) {
        std::lock_guard<std::mutex> l(customMu_);
        if (mjpeg && mjpeg->HasSub()) return true;
    }
    if (kind != kKindLive) return false;
    auto st = EngineStat();
    return st && !st->Subs.empty();
}

int64_t Session::SubCount() const {
    int64_t n = 0;
    if (hasMjpeg) {
        std::lock_guard<std::mutex> l(customMu_);
        if (mjpeg) n += mjpeg->SubCount();
    }
    if (kind == kKindLive) {
        auto st = EngineStat();
        if (st) n += static_cast<int64_t>(st->Subs.size());
    }
    return n;
}

MjpegMgrPtr Session::Mjpeg() {
    std::call_once(mjpegOnce_, [&] {
        auto m = std::make_shared<MjpegMgr>(exec_);
        std::lock_guard<std::mutex> l(customMu_);
        mjpeg = std::move(m);
    });
    std::lock_guard<std::mutex> l(customMu_);
    return mjpeg;
}

Result<SessionPtr> NewSession(EnginePtr srv, const std::string& path, const SessionOptions& opts) {
    auto s = std::make_shared<Session>(std::move(srv), path);
    s->WithOption(opts);
    if (s->id.empty()) s->id = util::GetUUID();
    if (s->kind == 0) s->kind = kKindLive;
    if (s->kind == kKindLive) {
        if (!s->srv) return {s, Error("qorvlivesrv: no live engine")};
        auto in = s->srv->AddInSession(path);
        if (!in.ok()) {
            logs::DefaultLog()->Errorf("qorvlivesrv AddInSession id: %s, path: %s, err: %v", s->id, path, in.error());
            return {s, in.error()};
        }
        s->S = std::move(in).value();
        s->S->SetVideoInput(liveengine::publish::VideoInput::AnnexB);
    }
    if (s->hasMjpeg) (void)s->Mjpeg();
    return s;
}

}  // namespace pellwin::qorvlivesrv
