// What one client WebSocket does with the messages it reads: the bind, the
// keep-alive, the answers to the agent's commands and talk-back frames; and,
// when its read fails, the end of the session it is bound to.
//
// A socket binds once, to the first existing session it names, and then
// acts for that session only: a message naming another one is dropped, so
// one client cannot answer, ping or feed the cameras of another.
#pragma once

#include <string>
#include <string_view>

#include "common/global/sessioninfo.h"

namespace pellwin::controller::httpc {

class WebsocketDispatch {
public:
    explicit WebsocketDispatch(global::WebsocketConnPtr conn);

    // One whole data message, text or binary alike.
    void OnMessage(std::string_view msg);
    // The read failed: the mapping of the socket goes, and the session with
    // its device connections when the socket is still the session's. Closes
    // the socket.
    void OnReadFailed(const std::string& why);

    const std::string& Bound() const { return bound_; }
    const std::string& Remote() const { return remote_; }

private:
    void bind(const std::string& sid);
    void ping(const std::string& sid);
    bool boundTo(const std::string& sid, const std::string& method);

    global::WebsocketConnPtr conn_;
    std::string remote_;
    std::string bound_;  // the session id, empty while unbound
};

// The teardown of a session whose socket ended, in this order: the socket
// reference cleared (only while it is still `conn`: false and nothing done
// otherwise), the broker client stopped, the session removed, its device
// connections closed except those whose live stream its user still watches.
bool TeardownWebsocketSession(const global::SessionInfoPtr& s, const global::WebsocketConnPtr& conn);

}  // namespace pellwin::controller::httpc
