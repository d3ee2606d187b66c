// Whether a device connection must stay open because its live stream is
// still watched by its own user.
#pragma once

#include <memory>
#include <string>

#include "common/global/sessioninfo.h"
#include "qorvrtsp/qorvlivesrv/group.h"

namespace pellwin::global {

// The live server's table of live sessions that the checks read; none set:
// no device has a live session.
void SetLiveSessions(std::shared_ptr<qorvlivesrv::SessionGroup> group);
std::shared_ptr<qorvlivesrv::SessionGroup> LiveSessions();

// For the time-out sweep: the connection's stream has a viewer and belongs
// to the session's user.
bool checkFlv(const ConnectionInfo& ci, const SessionInfo& si);
// For a close request: the stream of the user's device has another viewer
// besides the caller.
bool CheckConnExistFlv(const std::string& user, const std::string& did);

}  // namespace pellwin::global
