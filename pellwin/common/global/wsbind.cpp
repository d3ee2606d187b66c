#include "common/global/wsbind.h"

#include "common/global/global.h"

namespace pellwin::global {

void BindWebsocket(const SessionInfoPtr& s, const WebsocketConnPtr& conn) {
    auto old = s->ExchangeWebsocketConn(conn);
    if (old && old != conn) {
        const std::string addr = old->RemoteAddr();
        auto mapped = WebSocketCache.Get(addr);
        if (mapped.ok() && mapped.value() == s->SessionID) WebSocketCache.Remove(addr);
    }
    const std::string addr = conn->RemoteAddr();
    WebSocketCache.Remove(addr);
    (void)WebSocketCache.Set(addr, s->SessionID);
}

bool IsSessionSocket(const SessionInfo& s, const WebsocketConnPtr& conn) { return conn && s.WebsocketConn() == conn; }

}  // namespace pellwin::global
