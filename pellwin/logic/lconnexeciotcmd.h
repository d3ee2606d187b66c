#pragma once

#include <string>

#include "ConnExecIOTCMD.pb.h"
#include "ExecIOTCMD.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnExecIOTCMD);

// The connection's answer text read as the camera's ExecIOTCMD answer; the
// error names the device.
Result<ExecIOTCMD::Resp> ReadIOTAnswer(const std::string& did, const std::string& text);

}  // namespace pellwin::logic
