#include "http_server.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include "http_json.h"

namespace fake_http {

namespace beast = boost::beast;

namespace {
// Requests of any size a client may send.
constexpr uint64_t kBodyLimit = 64ull << 20;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

tcp::socket& socketOf(PlainStream& s) { return s.socket(); }
tcp::socket& socketOf(TlsStream& s) { return beast::get_lowest_layer(s).socket(); }
}  // namespace

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

Headers headersOf(const Request& req) {
    Headers h;
    for (const auto& field : req) h.emplace(lower(std::string(field.name_string())), std::string(field.value()));
    return h;
}

bool headerEquals(const Headers& headers, const char* name, const std::string& expected) {
    auto it = headers.find(name);
    if (it == headers.end() || it->second.size() != expected.size()) return false;
    return CRYPTO_memcmp(it->second.data(), expected.data(), expected.size()) == 0;
}

std::optional<Answer> scriptedTransportAnswer(const RouteScript& script, HttpRecord& rec, EnvelopeForm keys) {
    Answer a;
    a.delayMs = script.delayMs;
    const int result = script.result.value_or(0);
    switch (script.mode) {
    case ReplyMode::Envelope:
        return std::nullopt;
    case ReplyMode::Silent:
        a.silent = true;
        return a;
    case ReplyMode::NonJson:
        a.body = script.raw;
        return a;
    case ReplyMode::NoResult:
        a.body = envelope(0, script.errorMsg, script.body.value_or("{}"), ResultForm::Missing, keys);
        return a;
    case ReplyMode::ResultAsString:
        a.body = envelope(result, script.errorMsg, script.body.value_or("{}"), ResultForm::String, keys);
        return a;
    case ReplyMode::HttpStatus:
        a.status = script.httpStatus;
        a.body = envelope(result, script.errorMsg, script.body.value_or(""), ResultForm::Number, keys);
        rec.result = result;
        return a;
    }
    return std::nullopt;
}

// ---- connections ----

struct Server::Conn {
    virtual ~Conn() = default;
    virtual void start() = 0;
    virtual void close() = 0;
};

namespace {

template <class Stream>
class ConnT : public Server::Conn, public std::enable_shared_from_this<ConnT<Stream>> {
public:
    ConnT(const Server::Options& options, tcp::socket socket, int id)
        : options_(options), stream_(makeStream(std::move(socket))), timer_(socketOf(stream_).get_executor()), id_(id) {}

    void start() override {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) self->close();
                else self->read();
            });
        } else {
            read();
        }
    }

    void close() override {
        beast::error_code ec;
        timer_.cancel();
        socketOf(stream_).shutdown(tcp::socket::shutdown_both, ec);
        socketOf(stream_).close(ec);
    }

private:
    Stream makeStream(tcp::socket socket) {
        if constexpr (std::is_same_v<Stream, TlsStream>) return Stream(std::move(socket), *options_.tls);
        else return Stream(std::move(socket));
    }

    void read() {
        parser_.emplace();
        parser_->body_limit(kBodyLimit);
        arrival_ = Arrival{};
        // TLS bytes on the socket say nothing of the request's pieces.
        if constexpr (std::is_same_v<Stream, PlainStream>) {
            if (buffer_.size() == 0) {
                socketOf(stream_).async_wait(tcp::socket::wait_read,
                                             [self = this->shared_from_this()](beast::error_code ec) {
                                                 if (ec) {
                                                     self->close();
                                                     return;
                                                 }
                                                 self->noteArrival();
                                                 self->readRequest();
                                             });
                return;
            }
            noteArrival();
        }
        readRequest();
    }

    void noteArrival() {
        beast::error_code ec;
        arrival_.firstBytes = buffer_.size() + socketOf(stream_).available(ec);
    }

    void readRequest() {
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t n) {
            self->arrival_.requestBytes = n;
            self->onRead(ec);
        });
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            close();
            return;
        }
        Request req = parser_->release();
        if constexpr (std::is_same_v<Stream, PlainStream>) {
            if (beast::websocket::is_upgrade(req) && options_.upgradeCheck && options_.upgrade) {
                if (auto refusal = options_.upgradeCheck(id_, req)) {
                    answer(*refusal, false);
                    return;
                }
                options_.upgrade(id_, stream_.release_socket(), std::move(req));
                return;
            }
        }
        const bool keepAlive = req.keep_alive();
        Answer a = options_.answerArrived ? options_.answerArrived(id_, req, arrival_) : options_.answer(id_, req);
        if (a.silent) {
            waitForClose();
            return;
        }
        if (a.delayMs <= 0) {
            answer(a, keepAlive);
            return;
        }
        timer_.expires_after(std::chrono::milliseconds(a.delayMs));
        timer_.async_wait([self = this->shared_from_this(), a, keepAlive](beast::error_code waitEc) {
            if (!waitEc) self->answer(a, keepAlive);
        });
    }

    void answer(const Answer& a, bool keepAlive) {
        if (!a.headers.empty() || a.headOnly || a.bodyBytesSent || a.noLength || a.throttleBytes > 0) {
            answerRaw(a, keepAlive);
            return;
        }
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.status), 11);
        res->set(http::field::server, "fake_http");
        res->set(http::field::content_type, a.body.empty() || a.body[0] != '{' ? "text/plain" : "application/json");
        res->keep_alive(keepAlive);
        res->body() = a.body;
        res->prepare_payload();
        http::async_write(stream_, *res, [self = this->shared_from_this(), res](beast::error_code ec, size_t) {
            if (ec || !res->keep_alive()) {
                self->finish();
                return;
            }
            self->read();
        });
    }

    // The header as given and as much of the body as asked for, at once or
    // piece by piece.
    void answerRaw(const Answer& a, bool keepAlive) {
        const bool cut = a.bodyBytesSent && *a.bodyBytesSent < a.body.size();
        keepAlive = keepAlive && !cut && !a.stallAfterSent && !a.noLength;
        auto head = std::make_shared<std::string>();
        *head += "HTTP/1.1 " + std::to_string(a.status) + " " +
                 std::string(http::obsolete_reason(static_cast<http::status>(a.status))) + "\r\n";
        *head += "Server: fake_http\r\n";
        bool typed = false;
        for (const auto& [name, value] : a.headers) {
            typed = typed || lower(name) == "content-type";
            *head += name + ": " + value + "\r\n";
        }
        if (!typed) *head += "Content-Type: application/octet-stream\r\n";
        if (!a.noLength) *head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        *head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        auto body = std::make_shared<std::string>();
        if (!a.headOnly) body->assign(a.body, 0, a.bodyBytesSent ? std::min(*a.bodyBytesSent, a.body.size()) : a.body.size());
        Ending ending = Ending::Finish;
        if (a.stallAfterSent) ending = Ending::Stall;
        else if (cut) ending = Ending::Close;
        else if (keepAlive) ending = Ending::Read;
        if (a.throttleBytes == 0) {
            *head += *body;
            writePiece(head, ending);
            return;
        }
        asio::async_write(stream_, asio::buffer(*head),
                          [self = this->shared_from_this(), head, body, a, ending](beast::error_code ec, size_t) {
                              if (ec) self->close();
                              else self->sendSlowly(body, 0, a.throttleBytes, a.throttleMs, ending);
                          });
    }

    enum class Ending { Read, Finish, Close, Stall };

    void writePiece(const std::shared_ptr<std::string>& out, Ending ending) {
        asio::async_write(stream_, asio::buffer(*out), [self = this->shared_from_this(), out, ending](beast::error_code ec, size_t) {
            if (ec) self->close();
            else self->end(ending);
        });
    }

    void sendSlowly(const std::shared_ptr<std::string>& body, size_t offset, size_t piece, int ms, Ending ending) {
        if (offset >= body->size()) {
            end(ending);
            return;
        }
        timer_.expires_after(std::chrono::milliseconds(ms));
        timer_.async_wait([self = this->shared_from_this(), body, offset, piece, ms, ending](beast::error_code waitEc) {
            if (waitEc) return;
            const size_t n = std::min(piece, body->size() - offset);
            asio::async_write(self->stream_, asio::buffer(body->data() + offset, n),
                              [self, body, offset, n, piece, ms, ending](beast::error_code ec, size_t) {
                                  if (ec) self->close();
                                  else self->sendSlowly(body, offset + n, piece, ms, ending);
                              });
        });
    }

    void end(Ending ending) {
        switch (ending) {
        case Ending::Stall: waitForClose(); break;
        case Ending::Close: close(); break;
        case Ending::Read: read(); break;
        case Ending::Finish: finish(); break;
        }
    }

    void finish() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->close(); });
        } else {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
    }

    // A silent answer: keep the connection until the client gives up.
    void waitForClose() {
        stream_.async_read_some(asio::buffer(sink_), [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) self->close();
            else self->waitForClose();
        });
    }

    const Server::Options& options_;
    Stream stream_;
    beast::flat_buffer buffer_;
    Arrival arrival_;
    std::optional<http::request_parser<http::string_body>> parser_;
    asio::steady_timer timer_;
    int id_;
    char sink_[512];
};

}  // namespace

// ---- server ----

Server::Server() = default;

Server::~Server() { stop(); }

bool Server::start(Options options) {
    if (io_) return true;
    options_ = std::move(options);
    io_ = std::make_unique<asio::io_context>(1);
    try {
        tcp::endpoint ep(asio::ip::make_address(options_.address), static_cast<unsigned short>(options_.port));
        acceptor_ = std::make_unique<tcp::acceptor>(*io_);
        acceptor_->open(ep.protocol());
        acceptor_->set_option(asio::socket_base::reuse_address(true));
        acceptor_->bind(ep);
        acceptor_->listen();
        port_ = acceptor_->local_endpoint().port();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake_http: cannot listen on %s:%d: %s\n", options_.address.c_str(), options_.port,
                     e.what());
        acceptor_.reset();
        io_.reset();
        return false;
    }
    acceptNext();
    thread_ = std::thread([this] { io_->run(); });
    return true;
}

void Server::acceptNext() {
    acceptor_->async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (ec) return;  // closed by stop()
        // Answers go out at once, not after the peer's delayed ACK.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::shared_ptr<Conn> conn;
        if (options_.tls) conn = std::make_shared<ConnT<TlsStream>>(options_, std::move(socket), nextConnection_++);
        else conn = std::make_shared<ConnT<PlainStream>>(options_, std::move(socket), nextConnection_++);
        conns_.erase(std::remove_if(conns_.begin(), conns_.end(), [](const auto& w) { return w.expired(); }),
                     conns_.end());
        conns_.push_back(conn);
        conn->start();
        acceptNext();
    });
}

void Server::stop(const std::function<void()>& closeOwn) {
    if (!io_) return;
    asio::post(*io_, [this, closeOwn] {
        boost::system::error_code ec;
        acceptor_->close(ec);
        for (auto& w : conns_)
            if (auto c = w.lock()) c->close();
        if (closeOwn) closeOwn();
    });
    // Let the closes run, then end the loop whatever is left.
    asio::post(*io_, [this] { io_->stop(); });
    thread_.join();
    // Pending handlers (and the connections they hold) go with the loop.
    acceptor_.reset();
    io_.reset();
    conns_.clear();
}

}  // namespace fake_http
