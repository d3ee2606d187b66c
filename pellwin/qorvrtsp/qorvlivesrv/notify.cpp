#include "qorvrtsp/qorvlivesrv/notify.h"

namespace pellwin::qorvlivesrv {

CustomNotify& CustomNotify::SetHandle(const std::string& name, std::any fn) {
    std::lock_guard<std::mutex> l(mu_);
    handle[name] = std::move(fn);
    return *this;
}

std::shared_ptr<CustomNotify> addCustomNotify(const NotifyPtr& current, const std::string& name, std::any fn) {
    auto custom = std::dynamic_pointer_cast<CustomNotify>(current);
    if (!custom) custom = std::make_shared<CustomNotify>();
    custom->SetHandle(name, std::move(fn));
    return custom;
}

hub::Hooks HooksOf(const NotifyPtr& n) {
    hub::Hooks h;
    if (!n) return h;
    h.OnServerStart = [n](const hub::ServerStartInfo& i) { n->OnServerStart(i); };
    h.OnUpdate = [n](const hub::UpdateInfo& i) { n->OnUpdate(i); };
    h.OnPubStart = [n](const hub::SessionEventInfo& i) { n->OnPubStart(i); };
    h.OnPubStop = [n](const hub::SessionEventInfo& i) { n->OnPubStop(i); };
    h.OnSubStart = [n](const hub::SessionEventInfo& i) { n->OnSubStart(i); };
    h.OnSubStop = [n](const hub::SessionEventInfo& i) { n->OnSubStop(i); };
    h.OnRelayPullStart = [n](const hub::SessionEventInfo& i) { n->OnRelayPullStart(i); };
    h.OnRelayPullStop = [n](const hub::SessionEventInfo& i) { n->OnRelayPullStop(i); };
    h.OnRtmpConnect = [n](const hub::RtmpConnectInfo& i) { n->OnRtmpConnect(i); };
    h.OnHlsMakeTs = [n](const hub::HlsMakeTsInfo& i) { n->OnHlsMakeTs(i); };
    return h;
}

}  // namespace pellwin::qorvlivesrv
