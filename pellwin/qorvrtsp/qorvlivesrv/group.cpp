#include "qorvrtsp/qorvlivesrv/group.h"

#include <ctime>

#include "logs/qelog.h"

namespace pellwin::qorvlivesrv {

int64_t SystemIdleClock::NowUnix() { return static_cast<int64_t>(std::time(nullptr)); }

void SystemIdleClock::Sleep(std::chrono::milliseconds cycle) {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait_for(l, cycle, [&] { return interrupted_; });
}

void SystemIdleClock::Interrupt() {
    {
        std::lock_guard<std::mutex> l(mu_);
        interrupted_ = true;
    }
    cv_.notify_all();
}

SessionGroup::SessionGroup(EnginePtr srv, SessionOptions defaults)
    : Srv(std::move(srv)), defaults_(std::move(defaults)), clock_(std::make_shared<SystemIdleClock>()) {}

SessionGroup::~SessionGroup() { Stop(); }

Result<SessionPtr> SessionGroup::CreateSession(const std::string& id, const std::string& path, SessionOptions opts) {
    std::lock_guard<std::mutex> l(createMu_);
    // The replaced session would otherwise keep its stream and viewers.
    if (auto old = Group.LoadAndDelete(id)) (*old)->Close();
    SessionOptions all = defaults_;
    all.insert(all.end(), opts.begin(), opts.end());
    all.push_back(WithId(id));
    auto s = NewSession(Srv, path, all);
    if (!s.ok()) return s.error();
    Group.Store(id, s.value());
    return s;
}

std::pair<SessionPtr, bool> SessionGroup::GetSession(const std::string& id) const {
    auto s = Group.Load(id);
    if (!s) return {nullptr, false};
    return {*s, true};
}

Result<SessionPtr> SessionGroup::SessionReady(const std::string& id, const std::string& path, SessionOptions opts) {
    if (auto [s, found] = GetSession(id); found) return s;
    return CreateSession(id, path, std::move(opts));
}

void SessionGroup::CloseSession(const std::string& id) {
    if (auto s = Group.LoadAndDelete(id)) (*s)->Close();
}

void SessionGroup::RangeSession(const std::function<void(const std::string&, const SessionPtr&)>& fn) const {
    Group.Range([&](const std::string& id, const SessionPtr& s) {
        fn(id, s);
        return true;
    });
}

bool SessionGroup::SessionHasSub(const std::string& id) const {
    auto [s, found] = GetSession(id);
    if (!found) return false;
    auto st = s->EngineStat();
    return st && !st->Subs.empty();
}

Status SessionGroup::WritePacket(const std::string& id, const AVPacketPtr& av) {
    auto [s, found] = GetSession(id);
    if (!found) return Ok();
    return s->Push(av).second;
}

void SessionGroup::SetClock(std::shared_ptr<IdleClock> clock) {
    if (clock) clock_ = std::move(clock);
}

void SessionGroup::AutoCloseSession(std::chrono::milliseconds cycle, std::chrono::milliseconds life) {
    std::lock_guard<std::mutex> l(threadMu_);
    if (checker_.joinable()) return;
    autoCloseCycle = cycle;
    autoCloseLife = life;
    autoClose.store(true);
    checker_ = std::thread([this] { CheckAutoClose(); });
}

void SessionGroup::Stop() {
    std::lock_guard<std::mutex> l(threadMu_);
    autoClose.store(false);
    clock_->Interrupt();
    if (checker_.joinable()) checker_.join();
}

void SessionGroup::CheckAutoClose() {
    while (autoClose.load()) {
        clock_->Sleep(autoCloseCycle);
        if (!autoClose.load()) return;
        CheckOnce(clock_->NowUnix());
    }
}

void SessionGroup::CheckOnce(int64_t now) {
    const int64_t groupLife = std::chrono::duration_cast<std::chrono::seconds>(autoCloseLife).count();
    Group.Range([&](const std::string& id, const SessionPtr& s) {
        if (!s->IsAutoClose() || s->LifeTime() == -1) return true;
        if (s->HasSub()) {
            s->Renewal(now);
            return true;
        }
        const int64_t limit = s->LifeTime() != 0 ? s->LifeTime() : groupLife;
        // Only the session seen here: a new one under the id stays.
        if (now > s->UpdateTime() + limit && GetSession(id).first == s) {
            CloseSession(id);
            logs::DefaultLog()->Debugf("CheckAutoClose id: %s , path: %s , do close", id, s->Path());
        }
        return true;
    });
}

}  // namespace pellwin::qorvlivesrv
