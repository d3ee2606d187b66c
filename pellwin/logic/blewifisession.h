// The session of a provisioning command and its codec, or the error when
// the session has none.
#pragma once

#include <memory>

#include "common/global/sessioninfo.h"
#include "logic/logic.h"

namespace pellwin::logic {

struct BleWifiSession {
    global::SessionInfoPtr session;
    std::shared_ptr<uauser::LocalConnData> codec;
};

Result<BleWifiSession> TakeBleWifi(const qorvtx::ContextPtr& ctx, const std::string& sessionID);

}  // namespace pellwin::logic
