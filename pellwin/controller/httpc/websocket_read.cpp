#include "controller/httpc/websocket_read.h"

#include <unistd.h>

#include <memory>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "controller/httpc/websocket_dispatch.h"
#include "httpserver/takentls.h"
#include "logs/qelog.h"

namespace pellwin::controller::httpc {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

class ReadTask : public std::enable_shared_from_this<ReadTask> {
public:
    explicit ReadTask(std::shared_ptr<global::QueuedWebsocket> conn) : conn_(conn), dispatch_(std::move(conn)) {}

    void Next() {
        conn_->AsyncRead(buf_, [self = shared_from_this()](const boost::system::error_code& ec, bool) {
            self->done(ec);
        });
    }

private:
    void done(const boost::system::error_code& ec) {
        if (ec) {
            dispatch_.OnReadFailed(ec == websocket::error::closed ? "closed by the peer" : ec.message());
            return;
        }
        const std::string_view msg(static_cast<const char*>(buf_.data().data()), buf_.size());
        try {
            dispatch_.OnMessage(msg);
        } catch (const std::exception& e) {
            logs::DefaultLog()->Errorf("%s, websocket message failed: %s.", dispatch_.Remote(), std::string(e.what()));
        }
        buf_.consume(buf_.size());
        Next();
    }

    std::shared_ptr<global::QueuedWebsocket> conn_;
    WebsocketDispatch dispatch_;
    boost::beast::flat_buffer buf_;
};

// The handed-over connection as the WebSocket's stream: a plain descriptor on
// a strand of `io` of its own (the read task, the writer and the library's
// control frames take turns on it), a TLS stream on its own context.
std::shared_ptr<global::QueuedWebsocket::Stream> streamOf(asio::any_io_executor io, httpserver::RawConnection& raw,
                                                          boost::system::error_code& ec) {
    if (raw.tls) return std::make_shared<global::QueuedWebsocket::Stream>(httpserver::TakenTls::Share(raw.tls));
    tcp::socket socket(asio::make_strand(io));
    socket.assign(raw.v6 ? tcp::v6() : tcp::v4(), raw.fd, ec);
    if (ec) {
        ::close(raw.fd);
        return nullptr;
    }
    return std::make_shared<global::QueuedWebsocket::Stream>(global::LingeringSocket(std::move(socket)));
}

}  // namespace

void StartWebsocket(asio::any_io_executor io, httpserver::RawConnection raw, const std::string& remote,
                    WebsocketLimits limits) {
    auto log = logs::DefaultLog();
    boost::system::error_code ec;
    auto ws = streamOf(io, raw, ec);
    if (!ws) {
        log->Errorf("%s, HandleWebsocketController, websocket.Upgrade(), %s.", remote, ec.message());
        return;
    }
    ws->read_message_max(static_cast<uint64_t>(limits.readLimitBytes));
    // Only a client that never takes the answer holds the handshake up; after
    // it, the socket has no deadline of its own: the writer bounds writes.
    ws->set_option(websocket::stream_base::timeout{std::chrono::seconds(30), websocket::stream_base::none(), false});
    auto head = std::make_shared<std::string>(std::move(raw.head));
    // Started on the stream's own executor: a TLS stream's context is
    // already running on its thread.
    asio::dispatch(ws->get_executor(), [ws, head, remote, limits] {
        ws->async_accept(asio::buffer(*head), [ws, head, remote, limits](const boost::system::error_code& ec) {
            auto log = logs::DefaultLog();
            if (ec) {
                log->Errorf("%s, HandleWebsocketController, websocket.Upgrade(), %s.", remote, ec.message());
                boost::system::error_code ignored;
                ws->next_layer().Tcp().close(ignored);
                return;
            }
            log->Debugf("%s, HandleWebsocketController, new conn.", remote);
            auto conn = global::QueuedWebsocket::Make(std::move(*ws), limits.write);
            log->Debugf("%s, websocket reading...", remote);
            std::make_shared<ReadTask>(std::move(conn))->Next();
        });
    });
}

}  // namespace pellwin::controller::httpc
