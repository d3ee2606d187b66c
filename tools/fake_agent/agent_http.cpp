#include "agent_http.h"

#include "agent_ws.h"

namespace fake_agent {

namespace beast = boost::beast;

namespace {
// Requests of any size the client may send (frames in writeavdata).
constexpr uint64_t kBodyLimit = 64ull << 20;
}  // namespace

HttpConn::HttpConn(FakeAgent::Core& core, tcp::socket socket, int id)
    : core_(core), stream_(std::move(socket)), timer_(stream_.get_executor()), id_(id) {}

void HttpConn::start() { read(); }

void HttpConn::close() {
    beast::error_code ec;
    timer_.cancel();
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
}

void HttpConn::read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
}

void HttpConn::onRead(beast::error_code ec) {
    if (ec) {
        close();
        return;
    }
    Request req = parser_->release();
    if (boost::beast::websocket::is_upgrade(req)) {
        if (auto refusal = core_.checkUpgrade(id_, req)) {
            answer(*refusal, false);
            return;
        }
        auto ws = std::make_shared<WsConn>(core_, stream_.release_socket(), id_);
        ws->accept(std::move(req));
        return;
    }
    const bool keepAlive = req.keep_alive();
    HttpAnswer a = core_.answerHttp(id_, req);
    if (a.silent) {
        waitForClose();
        return;
    }
    if (a.delayMs <= 0) {
        answer(a, keepAlive);
        return;
    }
    timer_.expires_after(std::chrono::milliseconds(a.delayMs));
    timer_.async_wait([self = shared_from_this(), a, keepAlive](beast::error_code waitEc) {
        if (!waitEc) self->answer(a, keepAlive);
    });
}

void HttpConn::answer(const HttpAnswer& a, bool keepAlive) {
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.status), 11);
    res->set(http::field::server, "fake_agent");
    res->set(http::field::content_type, a.body.empty() || a.body[0] != '{' ? "text/plain" : "application/json");
    res->keep_alive(keepAlive);
    res->body() = a.body;
    res->prepare_payload();
    write(std::move(res));
}

void HttpConn::write(std::shared_ptr<http::response<http::string_body>> res) {
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
        if (ec || !res->keep_alive()) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        self->read();
    });
}

void HttpConn::waitForClose() {
    stream_.socket().async_read_some(asio::buffer(sink_), [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) self->close();
        else self->waitForClose();
    });
}

}  // namespace fake_agent
