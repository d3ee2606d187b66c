#include "controller/httpc/websocket.h"

#include "asioserver/iothreads.h"
#include "common/global/conf.h"
#include "controller/httpc/websocket_read.h"
#include "logs/qelog.h"

namespace pellwin::controller::httpc {
namespace {

boost::asio::any_io_executor defaultIo() {
    // Kept for the life of the process: a session may hold its socket past
    // any owner that could join these threads.
    static asioserver::IoThreads* threads = [] {
        auto* t = new asioserver::IoThreads(1, 2);
        t->Start();
        return t;
    }();
    return threads->At(0)->Io().get_executor();
}

}  // namespace

void HandleWebsocketController::Get() {
    const std::string remote = Ctx->Req.RemoteAddr;
    auto raw = Ctx->TakeRaw();
    if (!raw) {
        logs::DefaultLog()->Errorf("%s, HandleWebsocketController, websocket.Upgrade(), %s.", remote, raw.error());
        Ctx->Resp.Status = 501;
        Ctx->Resp.Write(raw.error().text());
        return;
    }
    // A zero or negative setting would lift the bound: the default holds.
    WebsocketLimits limits;
    const auto& c = global::PrivateConf;
    if (c.WsReadLimitBytes > 0) limits.readLimitBytes = c.WsReadLimitBytes;
    if (c.WsWriteTimeoutMs > 0) limits.write.writeTimeoutMs = c.WsWriteTimeoutMs;
    if (c.WsQueueBytes > 0) limits.write.queueBytes = c.WsQueueBytes;
    StartWebsocket(io_, std::move(raw.value()), remote, limits);
}

httpserver::ControllerFactory WebsocketControllerFactory() {
    return [] { return std::make_unique<HandleWebsocketController>(defaultIo()); };
}

httpserver::ControllerFactory WebsocketControllerFactory(boost::asio::any_io_executor io) {
    return [io] { return std::make_unique<HandleWebsocketController>(io); };
}

}  // namespace pellwin::controller::httpc
