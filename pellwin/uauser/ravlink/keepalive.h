// The keep-alive commands a camera sends (heartbeat, session start) get
// acting answers on the camera registry from the first camera link on.
#pragma once

namespace pellwin::uauser {

void RegisterKeepAliveAnswers();

}  // namespace pellwin::uauser
