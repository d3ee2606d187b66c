// Notification handlers of the live server. CustomNotify keeps handler
// functions by hook name; a notification calls the one under its own name
// only when it has exactly that notification's function type.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "liveengine/hub/hooks.h"

namespace pellwin::qorvlivesrv {

namespace hub = liveengine::hub;

// The handler types, one per notification.
using OnServerStartFn = std::function<void(const hub::ServerStartInfo&)>;
using OnUpdateFn = std::function<void(const hub::UpdateInfo&)>;
using OnSessionEventFn = std::function<void(const hub::SessionEventInfo&)>;
using OnRtmpConnectFn = std::function<void(const hub::RtmpConnectInfo&)>;
using OnHlsMakeTsFn = std::function<void(const hub::HlsMakeTsInfo&)>;

// What the engine is told to call.
class Notify {
public:
    virtual ~Notify() = default;
    virtual void OnServerStart(const hub::ServerStartInfo&) {}
    virtual void OnUpdate(const hub::UpdateInfo&) {}
    virtual void OnPubStart(const hub::SessionEventInfo&) {}
    virtual void OnPubStop(const hub::SessionEventInfo&) {}
    virtual void OnSubStart(const hub::SessionEventInfo&) {}
    virtual void OnSubStop(const hub::SessionEventInfo&) {}
    virtual void OnRelayPullStart(const hub::SessionEventInfo&) {}
    virtual void OnRelayPullStop(const hub::SessionEventInfo&) {}
    virtual void OnRtmpConnect(const hub::RtmpConnectInfo&) {}
    virtual void OnHlsMakeTs(const hub::HlsMakeTsInfo&) {}
};
using NotifyPtr = std::shared_ptr<Notify>;

// The engine's hooks, each calling the handler.
hub::Hooks HooksOf(const NotifyPtr& n);

class CustomNotify : public Notify {
public:
    // Sets one entry, replacing one of that name.
    CustomNotify& SetHandle(const std::string& name, std::any fn);

    void OnServerStart(const hub::ServerStartInfo& i) override { call<OnServerStartFn>("OnServerStart", i); }
    void OnUpdate(const hub::UpdateInfo& i) override { call<OnUpdateFn>("OnUpdate", i); }
    void OnPubStart(const hub::SessionEventInfo& i) override { call<OnSessionEventFn>("OnPubStart", i); }
    void OnPubStop(const hub::SessionEventInfo& i) override { call<OnSessionEventFn>("OnPubStop", i); }
    void OnSubStart(const hub::SessionEventInfo& i) override { call<OnSessionEventFn>("OnSubStart", i); }
    void OnSubStop(const hub::SessionEventInfo& i) override { call<OnSessionEventFn>("OnSubStop", i); }
    void OnRelayPullStart(const hub::SessionEventInfo& i) override { call<OnSessionEventFn>("OnRelayPullStart", i); }
    void OnRelayPullStop(const hub::SessionEventInfo& i) override { call<OnSessionEventFn>("OnRelayPullStop", i); }
    void OnRtmpConnect(const hub::RtmpConnectInfo& i) override { call<OnRtmpConnectFn>("OnRtmpConnect", i); }
    void OnHlsMakeTs(const hub::HlsMakeTsInfo& i) override { call<OnHlsMakeTsFn>("OnHlsMakeTs", i); }

private:
    template <typename Fn, typename Info>
    void call(const char* name, const Info& info) {
        Fn fn;
        {
            std::lock_guard<std::mutex> l(mu_);
            auto it = handle.find(name);
            if (it == handle.end()) return;
            const Fn* f = std::any_cast<Fn>(&it->second);
            if (!f || !*f) return;
            fn = *f;
        }
        fn(info);
    }

    std::mutex mu_;
    std::map<std::string, std::any> handle;
};

// Adds the entry to `current` when it is a CustomNotify; otherwise a new
// CustomNotify with only this entry (a handler of another kind is dropped).
std::shared_ptr<CustomNotify> addCustomNotify(const NotifyPtr& current, const std::string& name, std::any fn);

}  // namespace pellwin::qorvlivesrv
