/*
 * Runs one single-use engine: a hub shared by the RTMP, HTTP-FLV and HTTPS-FLV servers and the
 * in-process publish sessions. Run starts the listeners, then its thread waits on cv_, firing the
 * periodic hook, until Stop sets stop_. State, ports, flags and the session map are guarded by
 * mu_, which is released around server starts and stops, session calls and hooks. Sessions are
 * independent of Run and end through DelInSession or the destructor.
 */
#include "liveengine/engine/engine.h"

#include "baselib/common/clock.h"
#include "liveengine/httpflv/server.h"
#include "liveengine/rtmp/server.h"

namespace pellwin::liveengine {

// hub_ takes its log level from cfg_ because cfg has already been moved from; this relies on cfg_
// being declared before hub_.
Engine::Engine(Config cfg, logs::QELogPtr log, hub::Hooks hooks, hub::Admission admission)
    : cfg_(std::move(cfg)),
      hub_(std::make_shared<hub::Hub>(hub::NewLog(std::move(log), cfg_.LogLevel), std::move(hooks),
                                      std::move(admission))) {}

Engine::~Engine() {
    Stop();
    std::map<std::string, std::shared_ptr<publish::InSession>> sessions;
    {
        // Swapping the map out under the lock lets the sessions be stopped with mu_ free.
        std::lock_guard<std::mutex> l(mu_);
        sessions.swap(sessions_);
    }
    for (auto& [name, s] : sessions) s->Stop();
}

Result<std::shared_ptr<publish::InSession>> Engine::AddInSession(const std::string& name) {
    uint64_t id;
    {
        std::lock_guard<std::mutex> l(mu_);
        // Ids start at 1, and one is spent even when Start then fails.
        id = ++nextSession_;
    }
    auto s = std::make_shared<publish::InSession>(name, id, hub_,
                                                  publish::SilentAudio{cfg_.DummyAudioEnable, cfg_.DummyAudioWaitMs});
    auto st = s->Start();
    if (!st) return st.error();
    std::lock_guard<std::mutex> l(mu_);
    // Stored only after Start succeeds, so a refused name leaves the existing entry in place.
    sessions_[name] = s;
    return s;
}

void Engine::DelInSession(const std::string& name) {
    std::shared_ptr<publish::InSession> s;
    {
        std::lock_guard<std::mutex> l(mu_);
        auto it = sessions_.find(name);
        if (it == sessions_.end()) return;
        s = std::move(it->second);
        sessions_.erase(it);
    }
    s->Stop();
}

std::optional<hub::GroupStat> Engine::Stat(const std::string& name) const { return hub_->Stat(name); }

std::vector<hub::GroupStat> Engine::Stats() const { return hub_->Stats(); }

Status Engine::startListeners() {
    if (cfg_.RtmpEnable) {
        rtmp::ServerConfig rc;
        rc.Addr = cfg_.RtmpAddr;
        rc.QueueBytes = cfg_.QueueBytes;
        rc.ServerId = cfg_.ServerId;
        // Each server is stored before its Start, so after a failure stopListeners reaches it and
        // the ones started earlier; this method itself undoes nothing.
        rtmp_ = std::make_unique<rtmp::Server>(rc, hub_);
        auto st = rtmp_->Start();
        if (!st) return st;
    }
    auto http = [&](bool tls) -> Status {
        httpflv::ServerConfig hc;
        hc.Addr = tls ? cfg_.HttpsFlvAddr : cfg_.HttpFlvAddr;
        hc.Tls = tls;
        hc.CertFile = cfg_.HttpsCertFile;
        hc.KeyFile = cfg_.HttpsKeyFile;
        hc.AllowOrigins = cfg_.AllowOrigins;
        hc.QueueBytes = cfg_.QueueBytes;
        auto& srv = tls ? https_ : http_;
        srv = std::make_unique<httpflv::Server>(hc, hub_);
        return srv->Start();
    };
    if (cfg_.HttpFlvEnable) {
        auto st = http(false);
        if (!st) return st;
    }
    if (cfg_.HttpsFlvEnable) {
        auto st = http(true);
        if (!st) return st;
    }
    return Ok();
}

void Engine::stopListeners() {
    if (rtmp_) rtmp_->Stop();
    if (http_) http_->Stop();
    if (https_) https_->Stop();
}

Status Engine::Run() {
    {
        std::lock_guard<std::mutex> l(mu_);
        if (inRun_ || state_ != State::Idle) return Error("liveengine, already run");
        // A Stop that came before Run ends it here, with success and nothing bound.
        if (stop_) {
            state_ = State::Done;
            cv_.notify_all();
            return Ok();
        }
        // Set before the lock is dropped, so a Stop arriving during startup waits for Run to
        // finish.
        inRun_ = true;
    }
    auto st = startListeners();
    std::unique_lock<std::mutex> l(mu_);
    if (!st) {
        l.unlock();
        stopListeners();
        l.lock();
        state_ = State::Done;
        inRun_ = false;
        cv_.notify_all();
        return st;
    }
    rtmpPort_ = rtmp_ ? rtmp_->Port() : 0;
    httpPort_ = http_ ? http_->Port() : 0;
    httpsPort_ = https_ ? https_->Port() : 0;
    // Running is announced before the start hook is called, so WaitRunning can return true while
    // OnServerStart is still pending.
    state_ = State::Running;
    cv_.notify_all();
    const auto& hooks = hub_->GetHooks();
    if (hooks.OnServerStart) {
        hub::ServerStartInfo info{cfg_.ServerId, "", "", "", "", std::to_string(common::GetTimeMs())};
        l.unlock();
        hub::CallHook(hub_->GetLog(), "OnServerStart", [&] { hooks.OnServerStart(info); });
        l.lock();
    }
    while (!stop_) {
        // True means stop_ was set; false means UpdateEvery passed. The wait begins anew after
        // each hook, so a slow OnUpdate pushes the next one back.
        if (cv_.wait_for(l, cfg_.UpdateEvery, [&] { return stop_; })) break;
        if (!hooks.OnUpdate) continue;
        l.unlock();
        hub::UpdateInfo info{cfg_.ServerId, hub_->Stats()};
        hub::CallHook(hub_->GetLog(), "OnUpdate", [&] { hooks.OnUpdate(info); });
        l.lock();
    }
    l.unlock();
    stopListeners();
    l.lock();
    rtmpPort_ = httpPort_ = httpsPort_ = 0;
    state_ = State::Done;
    // Cleared last, after the listeners have stopped, because this is what releases Stop.
    inRun_ = false;
    cv_.notify_all();
    return Ok();
}

void Engine::Stop() {
    std::unique_lock<std::mutex> l(mu_);
    // stop_ is never reset, which makes a stop permanent. The caller must not be the thread inside
    // Run, since the wait below needs Run to return.
    stop_ = true;
    cv_.notify_all();
    cv_.wait(l, [&] { return !inRun_; });
}

bool Engine::WaitRunning(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> l(mu_);
    // Done also ends the wait, so a failed start is reported without using up the timeout.
    cv_.wait_for(l, timeout, [&] { return state_ != State::Idle; });
    return state_ == State::Running && !stop_;
}

uint16_t Engine::RtmpPort() const {
    std::lock_guard<std::mutex> l(mu_);
    return rtmpPort_;
}

uint16_t Engine::HttpFlvPort() const {
    std::lock_guard<std::mutex> l(mu_);
    return httpPort_;
}

uint16_t Engine::HttpsFlvPort() const {
    std::lock_guard<std::mutex> l(mu_);
    return httpsPort_;
}

}  // namespace pellwin::liveengine
