// The read task of one client WebSocket: after the handshake, whole data
// messages are read one at a time on the socket's strand, where its writer
// also runs, and handed to the socket's dispatch; the failed read ends it.
#pragma once

#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "common/global/wswriter.h"
#include "httpserver/context.h"

namespace pellwin::controller::httpc {

struct WebsocketLimits {
    int64_t readLimitBytes = 16LL << 20;  // a longer message: close 1009
    global::WsWriteLimits write;
};

// Completes the handshake of the connection handed over and starts its read
// task; a refused handshake has the library's answer and closes. A plain
// connection runs on `io`; a TLS one on the context it came with.
void StartWebsocket(boost::asio::any_io_executor io, httpserver::RawConnection raw, const std::string& remote,
                    WebsocketLimits limits);

}  // namespace pellwin::controller::httpc
