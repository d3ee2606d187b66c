// The connection's steps; instantiated once per transport.
#pragma once

#include <sstream>

#include "baselib/common/format.h"
#include "httpserver/conn.h"
#include "httpserver/gzipbody.h"
#include "httpserver/takentls.h"
#include "logs/qelog.h"

namespace pellwin::httpserver {

// Carries one client connection from the optional TLS handshake to its end. Each asynchronous
// operation goes through RunStep, whose error code picks the next step, with a deadline set on
// lowest() beforehand. Serve is the loop: it reads a head, has the filters judge it when a body is
// still to come, reads the body, calls the server and writes the answer. During that call a
// handler may take the connection over through the Open methods, which work on the same stream_,
// parser_ and buf_ and therefore need the current request's parser to be alive.
template <class Stream>
beast::error_code Connection<Stream>::write(http::response<http::string_body>& res) {
    lowest().expires_after(conf_.IdleTimeout);
    return RunStep(io_, [&](auto done) { http::async_write(stream_, res, done); });
}

template <class Stream>
void Connection<Stream>::answer(int status, const std::string& text, bool keepAlive) {
    // The version is fixed at 1.1 because this also answers heads that failed to parse, where the
    // parser has no version to rely on.
    http::response<http::string_body> res{static_cast<http::status>(status), 11};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = text;
    res.keep_alive(keepAlive);
    res.prepare_payload();
    (void)write(res);
}

// Copies everything into owned strings, since the parser's views die when the next round replaces
// the parser. Body stays empty here; Serve fills it afterwards.
template <class Stream>
Request Connection<Stream>::requestHead() const {
    const auto& req = parser_->get();
    Request r;
    r.Method = std::string(req.method_string());
    r.Target = std::string(req.target());
    // "/a?b=1" gives Path "/a" and RawQuery "b=1". Without a "?", q is npos and substr keeps the
    // whole target as Path.
    const size_t q = r.Target.find('?');
    r.Path = r.Target.substr(0, q);
    if (q != std::string::npos) r.RawQuery = r.Target.substr(q + 1);
    // Beast stores the version as one number: 11 becomes "HTTP/1.1".
    r.Proto = Sprintf("HTTP/%d.%d", req.version() / 10, req.version() % 10);
    r.Host = std::string(req[http::field::host]);
    for (const auto& f : req) r.Headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    r.RemoteAddr = remote_;
    r.Tls = kTls;
    r.WebSocketUpgrade = websocket::is_upgrade(req);
    return r;
}

// The request and answer are local, so headers a filter sets here are dropped on admission; the
// run on the whole request has to set them again.
template <class Stream>
bool Connection<Stream>::admitted() {
    Request r = requestHead();
    Response resp;
    HttpContext ctx(r, resp, conf_, this);
    if (server_.Admit(ctx)) return true;
    // The unread body makes the connection useless: it ends after the answer.
    http::response<http::string_body> res{static_cast<http::status>(resp.Status ? resp.Status : 200),
                                          parser_->get().version()};
    for (const auto& [k, v] : resp.Headers) res.insert(k, v);
    res.keep_alive(false);
    res.body() = std::move(resp.Body);
    res.prepare_payload();
    (void)write(res);
    beast::error_code ec;
    // Closes only the sending side, so the client reads the answer and then the end of the stream.
    // A failure is ignored because the connection ends anyway.
    lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
    return false;
}

template <class Stream>
bool Connection<Stream>::sendContinue() {
    const auto& req = parser_->get();
    const auto expect = req[http::field::expect];
    if (req.version() < 11 || !beast::iequals(expect, "100-continue")) return true;
    http::response<http::empty_body> res{http::status::continue_, 11};
    lowest().expires_after(conf_.IdleTimeout);
    return !RunStep(io_, [&](auto done) { http::async_write(stream_, res, done); });
}

template <class Stream>
void Connection<Stream>::Serve() {
    if constexpr (kTls) {
        lowest().expires_after(conf_.HeaderTimeout);
        if (RunStep(io_, [&](auto done) { stream_.async_handshake(net::ssl::stream_base::server, done); })) return;
    }
    for (bool first = true;; first = false) {
        if (!first) waiting_.Begin();
        // A Beast parser handles one message, so each round needs a new one. buf_ is kept, as it
        // may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(conf_.HeaderBytes));
        parser_->body_limit(conf_.MaxMemory);
        lowest().expires_after(conf_.HeaderTimeout);
        auto ec = RunStep(io_, [&](auto done) { http::async_read_header(stream_, buf_, *parser_, done); });
        if (ec) {
            if (ec == http::error::header_limit) answer(431, StatusText(431), false);
            // The parser refuses a declared length over the limit with the head.
            else if (ec == http::error::body_limit) answer(413, StatusText(413), false);
            else if (ec != http::error::end_of_stream && ec != net::error::eof && ec != beast::error::timeout &&
                     ec != net::error::operation_aborted && ec != net::error::connection_reset)
                answer(400, StatusText(400), false);
            return;
        }
        // A declared body over the limit is refused before a byte of it is read.
        if (auto declared = parser_->content_length(); declared && *declared > conf_.MaxMemory) {
            answer(413, StatusText(413), false);
            return;
        }
        // A request without a body is done once its head is read, and skips this early look by the
        // filters.
        if (!parser_->is_done()) {
            // The token and the other filters see the head before any byte
            // of the body is read; a client that waits for it hears it may go on.
            if (!admitted() || !sendContinue()) return;
            // The body's time starts only now, so time spent in the filters does not count against
            // it.
            lowest().expires_after(conf_.BodyTimeout);
            ec = RunStep(io_, [&](auto done) { http::async_read(stream_, buf_, *parser_, done); });
            if (ec == http::error::body_limit) {
                answer(413, StatusText(413), false);
                return;
            }
            if (ec) {
                if (ec != beast::error::timeout && ec != net::error::eof) answer(400, StatusText(400), false);
                return;
            }
        }
        // Evicted by the budget just as the request came whole: it ends.
        if (!waiting_.End()) return;
        // req points into the parser, which stays in place until the next round, so OpenWebSocket
        // and OpenRaw can still use it from within the handler.
        auto& req = parser_->get();
        Request r = requestHead();
        if (conf_.CopyRequestBody && r.Method != "GET" && r.Method != "HEAD") {
            const auto encoding = req[http::field::content_encoding];
            if (IsGzipEncoding(std::string_view(encoding.data(), encoding.size()))) {
                // A body that does not inflate reaches the handler empty.
                if (InflateGzip(req.body(), conf_.MaxMemory, r.Body) == GzipOutcome::TooLarge) {
                    answer(413, StatusText(413), false);
                    return;
                }
            } else {
                r.Body = std::move(req.body());
            }
        }
        Response resp;
        HttpContext ctx(r, resp, conf_, this);
        server_.Serve(ctx);
        // Nothing more may be written as an ordinary answer. For a WebSocket, this thread now runs
        // the connection; ws_ is null after a stream or raw take-over.
        if (ctx.TakenOver()) {
            if (ws_) ws_->Run();
            return;
        }
        // A refused upgrade ends the connection: its client will not reuse it.
        const bool keepAlive = req.keep_alive() && !r.WebSocketUpgrade;
        http::response<http::string_body> res{static_cast<http::status>(resp.Status ? resp.Status : 200), req.version()};
        // insert appends where set would replace, so repeated names such as two Set-Cookie headers
        // both go out.
        for (const auto& [k, v] : resp.Headers) res.insert(k, v);
        if (conf_.RunMode == "dev" && !conf_.ServerName.empty()) res.set(http::field::server, conf_.ServerName);
        res.keep_alive(keepAlive);
        // A HEAD answer announces the length its body would have but sends none. A length the
        // handler set itself, as ServeFileFd does, is kept.
        if (r.Method == "HEAD") {
            if (resp.Header("Content-Length").empty()) res.content_length(resp.Body.size());
        } else {
            res.body() = std::move(resp.Body);
            res.prepare_payload();
        }
        // The result is held back so that the after-send steps run even when the write failed.
        const bool failed = static_cast<bool>(write(res));
        ctx.RunAfterSend();
        if (failed || !keepAlive) return;
    }
}

template <class Stream>
Result<std::unique_ptr<StreamWriter>> Connection<Stream>::OpenStream(const Response& head,
                                                                  std::chrono::milliseconds timeout) {
    http::response<http::empty_body> res{static_cast<http::status>(head.Status ? head.Status : 200), 11};
    for (const auto& [k, v] : head.Headers) res.insert(k, v);
    if (conf_.RunMode == "dev" && !conf_.ServerName.empty()) res.set(http::field::server, conf_.ServerName);
    // The connection cannot be reused: without a Content-Length, only its close tells the client
    // where the body ends.
    res.keep_alive(false);
    http::response_serializer<http::empty_body> sr{res};
    lowest().expires_after(timeout);
    auto ec = RunStep(io_, [&](auto done) { http::async_write_header(stream_, sr, done); });
    if (ec) return Error::Format("stream head: %s", ec.message());
    return std::unique_ptr<StreamWriter>(std::make_unique<StreamOut<Stream>>(io_, stream_, timeout));
}

template <class Stream>
Result<std::shared_ptr<WebSocket>> Connection<Stream>::OpenWebSocket(const Response& head) {
    auto ws = std::make_shared<WebSocketConn<Stream>>(io_, stream_, remote_);
    // The WebSocket layer keeps its own time-outs; a deadline left on the TCP layer would still
    // fire and cut the session.
    lowest().expires_never();
    ws->Ws().set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    const Response extra = head;
    const std::string server = conf_.RunMode == "dev" ? conf_.ServerName : std::string();
    ws->Ws().set_option(websocket::stream_base::decorator([extra, server](websocket::response_type& res) {
        for (const auto& [k, v] : extra.Headers) res.set(k, v);
        if (!server.empty()) res.set(http::field::server, server);
    }));
    // The upgrade request was already read off the wire, so it is handed to the accept rather than
    // read again.
    auto ec = RunStep(io_, [&](auto done) { ws->Ws().async_accept(parser_->get(), [done](beast::error_code e) { done(e); }); });
    if (ec) return Error::Format("websocket accept: %s", ec.message());
    ws_ = ws;
    return std::shared_ptr<WebSocket>(ws);
}

template <class Stream>
Result<RawConnection> Connection<Stream>::OpenRaw() {
    RawConnection raw;
    std::ostringstream head;
    head << parser_->get().base();
    // The parser has consumed the head, so it is written out again from the parsed fields,
    // followed by the bytes read beyond it. The new owner gets both, hence the buffer is emptied.
    raw.head = head.str() + beast::buffers_to_string(buf_.data());
    buf_.consume(buf_.size());
    beast::error_code ec;
    // Asked before the socket is released or moved away, when it can still tell its address.
    raw.v6 = lowest().socket().local_endpoint(ec).address().is_v6();
    if constexpr (kTls) {
        // The session's own bounds take over from the request's time-outs.
        lowest().expires_never();
        // Records that stream_ is moved from. ioOwner_ goes along because the stream's socket
        // needs its io context for as long as it lives.
        streamGone_ = true;
        raw.tls = std::make_shared<TakenTls>(ioOwner_, std::move(stream_));
        return raw;
    } else {
        tcp::socket s = lowest().release_socket();
        // release gives up the descriptor without closing it; otherwise the destructor of s would
        // close what the caller now owns.
        raw.fd = s.release(ec);
        if (ec) return Error::Format("httpserver: release: %s", ec.message());
        return raw;
    }
}

}  // namespace pellwin::httpserver
