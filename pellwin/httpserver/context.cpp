/*
 * Guards the three ways a handler can take over its connection. Each refuses when one has already
 * succeeded or no Takeover was given, then passes the work on, and sets taken_ only on success.
 * Serve reads that flag to decide whether an ordinary answer is still due, so a failed attempt
 * leaves the handler free to fill Resp.
 */
#include "httpserver/context.h"

namespace pellwin::httpserver {

Result<std::unique_ptr<StreamWriter>> HttpContext::StartStream(std::chrono::milliseconds writeTimeout) {
    if (taken_ || !takeover_) return Error("httpserver: the connection was already taken over");
    if (Resp.Status == 0) Resp.Status = 200;
    auto w = takeover_->OpenStream(Resp, writeTimeout);
    if (w) taken_ = true;
    return w;
}

Result<std::shared_ptr<WebSocket>> HttpContext::UpgradeWebSocket() {
    if (taken_ || !takeover_) return Error("httpserver: the connection was already taken over");
    if (!Req.WebSocketUpgrade) return Error("httpserver: not a WebSocket upgrade request");
    auto ws = takeover_->OpenWebSocket(Resp);
    if (ws) taken_ = true;
    return ws;
}

Result<RawConnection> HttpContext::TakeRaw() {
    if (taken_ || !takeover_) return Error("httpserver: the connection was already taken over");
    auto raw = takeover_->OpenRaw();
    if (raw) taken_ = true;
    return raw;
}

}  // namespace pellwin::httpserver
