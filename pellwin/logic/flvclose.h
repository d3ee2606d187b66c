// The first step of closing a device's live session: the owner's connection
// to the camera, the talk-back pulls, the dumps and the recording end with
// the stream. Closing the connection re-enters the close through its close
// callback, so every step is harmless when it runs twice.
#pragma once

#include <functional>
#include <string>

#include "logs/qelog.h"
#include "qorvrtsp/qorvlivesrv/session.h"

namespace pellwin::logic {

void FlvClose(const logs::QELogPtr& log, const std::string& uid, qorvlivesrv::Session& live);
// The stream's own part alone: the pulls, the dumps and the recording.
void FlvCloseStream(qorvlivesrv::Session& live);

// FlvClose bound to the log and the owner, for OnClose.
std::function<void(qorvlivesrv::Session&)> FlvCloseHandler(logs::QELogPtr log, std::string uid);

}  // namespace pellwin::logic
