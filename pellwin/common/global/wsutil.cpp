#include "common/global/wsutil.h"

#include "logs/qelog.h"

namespace pellwin::global {
namespace {

Status writeFrame(const WebsocketConnPtr& conn, const WsMsg& msg) {
    if (!conn) return Error("websocket, no connection");
    return conn->Send(EncodeWsFrame(msg));
}

}  // namespace

Status WebsocketWriteMsg(const std::string& name, const WebsocketConnPtr& conn, const WsMsg& msg, std::mutex& lock) {
    auto log = logs::DefaultLog();
    const std::string remote = conn ? conn->RemoteAddr() : std::string();
    log->Debugf("WebsocketWriteMsg, %s conn: %s, starting...", name, remote);
    Status st;
    {
        std::lock_guard<std::mutex> l(lock);
        st = writeFrame(conn, msg);
    }
    if (!st.ok()) log->Warnf("WebsocketWriteMsg, %s, conn: %s, %s.", name, remote, st.error());
    else log->Debugf("WebsocketWriteMsg, %s, conn: %s, End.", name, remote);
    return st;
}

Status WebsocketWriteMsgWithUnlock(const std::string& name, const WebsocketConnPtr& conn, const WsMsg& msg) {
    auto st = writeFrame(conn, msg);
    if (!st.ok())
        logs::DefaultLog()->Warnf("WebsocketWriteMsgWithUnlock, %s, conn: %s, %s.", name,
                                  conn ? conn->RemoteAddr() : std::string(), st.error());
    return st;
}

}  // namespace pellwin::global
