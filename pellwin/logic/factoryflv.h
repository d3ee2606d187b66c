// The factory's live stream of a camera it has just connected on the LAN:
// always a fresh stream context under the factory session's user, the plain
// HTTP links a production-line tool opens, and no recording.
#pragma once

#include <cstdint>
#include <string>

#include "ConnGetFlv.pb.h"
#include "baselib/common/result.h"
#include "common/global/sessioninfo.h"

namespace pellwin::logic {

// The camera's answers and the links. A camera that refuses to stream loses
// its live session but keeps its connection.
Result<ConnGetFlv::Resp> FactoryGetFlv(const global::SessionInfoPtr& session, const std::string& did, int32_t qos);

// The same, the reply in the API form, as the factory pass keeps it.
Result<std::string> FactoryGetFlvJson(const global::SessionInfoPtr& session, const std::string& did, int32_t qos);

}  // namespace pellwin::logic
