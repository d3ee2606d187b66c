#pragma once
// The HTTP(S) server under the fake services: a listener on one I/O thread,
// connections that read requests, answer them as the owner decides (after
// a scripted delay, or never) and, on plain HTTP, hand a WebSocket upgrade
// over to the owner. Everything of a server runs on its I/O thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>

#include "http_json.h"
#include "http_records.h"

namespace fake_http {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;

// The answer decided for one request.
struct Answer {
    bool silent = false;
    int status = 200;
    std::string body;
    int delayMs = 0;
    // Written as they are, in order: a service's own headers (a
    // Content-Type here replaces the default).
    std::vector<std::pair<std::string, std::string>> headers;
    // An answer to HEAD: the Content-Length of `body`, and no body.
    bool headOnly = false;
    // Transport faults: only this many body bytes go out after a header
    // that announces all of them; then the connection is closed, or kept
    // open and silent when `stallAfterSent` is set.
    std::optional<size_t> bodyBytesSent;
    bool stallAfterSent = false;
    // No Content-Length: the body ends where the connection is closed.
    bool noLength = false;
    // A slow peer: the body goes out `throttleBytes` at a time, one piece
    // every `throttleMs` (0: all at once).
    size_t throttleBytes = 0;
    int throttleMs = 0;
};

Headers headersOf(const Request& req);
std::string lower(std::string s);
// Equal tokens in a header, compared in time that does not depend on where
// they differ.
bool headerEquals(const Headers& headers, const char* name, const std::string& expected);

// The transport-level modes of a script (everything but Envelope), fully
// answered in the service's envelope form and recorded in `rec`; nullopt
// for Envelope.
std::optional<Answer> scriptedTransportAnswer(const RouteScript& script, HttpRecord& rec,
                                              EnvelopeForm keys = EnvelopeForm::ResultFirst);

// How one request of a plain (not TLS) connection reached the server: the
// bytes held for it when its connection first became readable, and the
// request's own size, header and body. One write of the whole request by
// the client makes the first at least the second.
struct Arrival {
    size_t firstBytes = 0;
    size_t requestBytes = 0;
};

class Server {
public:
    using AnswerFn = std::function<Answer(int connection, const Request& req)>;
    using ArrivedAnswerFn = std::function<Answer(int connection, const Request& req, const Arrival& arrival)>;
    // A refusal of a WebSocket upgrade, or nullopt to accept it.
    using UpgradeCheckFn = std::function<std::optional<Answer>(int connection, const Request& req)>;
    // Takes an accepted upgrade over, with its socket.
    using UpgradeFn = std::function<void(int connection, tcp::socket socket, Request req)>;

    struct Options {
        std::string address = "127.0.0.1";
        int port = 0;
        std::shared_ptr<asio::ssl::context> tls;  // HTTPS when set (no upgrades then)
        AnswerFn answer;
        ArrivedAnswerFn answerArrived;  // used in place of `answer` when set
        UpgradeCheckFn upgradeCheck;
        UpgradeFn upgrade;
    };

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool start(Options options);
    // Runs `closeOwn` on the I/O thread with the listener and connections
    // being closed, then ends the thread.
    void stop(const std::function<void()>& closeOwn = {});
    bool running() const { return io_ != nullptr; }
    int port() const { return port_; }
    asio::io_context& io() { return *io_; }

    struct Conn;

private:
    void acceptNext();

    Options options_;
    std::unique_ptr<asio::io_context> io_;
    std::unique_ptr<tcp::acceptor> acceptor_;
    std::thread thread_;
    int port_ = 0;
    int nextConnection_ = 1;
    std::vector<std::weak_ptr<Conn>> conns_;  // I/O thread only
};

}  // namespace fake_http
