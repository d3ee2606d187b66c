// Closing a session user's connection to a camera.
#pragma once

#include "CloseDevice.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

LogicResult<CloseDevice::Resp> LCloseDevice(const qorvtx::ContextPtr& ctx, const CloseDevice::Req& req);

}  // namespace pellwin::logic
