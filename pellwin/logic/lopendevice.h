// Opening a session user's connection to a camera.
#pragma once

#include "OpenDevice.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

// The pause before a cancelled open hangs up on the camera.
inline constexpr int kOpenCancelPauseMs = 1500;
// The pre-check's code for a session it does not know.
inline constexpr uint64_t kCodeNoSession = 120;

LogicResult<OpenDevice::Resp> LOpenDevice(const qorvtx::ContextPtr& ctx, const OpenDevice::Req& req);

}  // namespace pellwin::logic
