#include "logic/blewifisession.h"

#include "common/global/valuectx.h"

namespace pellwin::logic {

Result<BleWifiSession> TakeBleWifi(const qorvtx::ContextPtr& ctx, const std::string& sessionID) {
    auto si = global::GetToken(ctx);
    if (!si || !si->BleWifi) return Error::Format("session_id: %s, not exist.", sessionID);
    return BleWifiSession{si, si->BleWifi};
}

}  // namespace pellwin::logic
