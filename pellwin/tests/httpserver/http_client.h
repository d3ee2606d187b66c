// A small Beast client for the framework's tests: one connection, plain or
// TLS (trusting the test CA), requests in turn on it.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/test_pki.h"

namespace pellwin::testsupport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool has(const std::string& lowerName) const { return headers.count(lowerName) > 0; }
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
public:
    explicit HttpClient(uint16_t port, bool tls = false) : tls_(tls), ssl_(net::ssl::context::tls_client) {
        net::ip::tcp::endpoint ep(net::ip::make_address("127.0.0.1"), port);
        if (tls_) {
            ssl_.load_verify_file(Pki().caCert);
            secure_ = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(io_, ssl_);
            secure_->set_verify_mode(net::ssl::verify_peer);
            beast::get_lowest_layer(*secure_).connect(ep);
            secure_->handshake(net::ssl::stream_base::client);
        } else {
            plain_ = std::make_unique<beast::tcp_stream>(io_);
            plain_->connect(ep);
        }
    }

    Answer Call(const std::string& method, const std::string& target, const Headers& headers = {},
                const std::string& body = "") {
        http::request<http::string_body> req{http::string_to_verb(method), target, 11};
        req.set(http::field::host, "127.0.0.1");
        for (const auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        if (!body.empty() || method == "POST") req.prepare_payload();
        beast::flat_buffer buf;
        http::response<http::string_body> res;
        beast::error_code ec;
        if (tls_) {
            http::write(*secure_, req, ec);
            if (!ec) http::read(*secure_, buf, res, ec);
        } else {
            http::write(*plain_, req, ec);
            if (!ec) http::read(*plain_, buf, res, ec);
        }
        Answer a;
        if (ec) return a;
        a.status = static_cast<int>(res.result_int());
        for (const auto& f : res) {
            std::string name(f.name_string());
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            a.headers[name] = std::string(f.value());
        }
        a.body = res.body();
        return a;
    }

    // Raw bytes out, whatever comes back until the server closes.
    std::string Raw(const std::string& bytes) {
        beast::error_code ec;
        net::write(plain_->socket(), net::buffer(bytes), ec);
        std::string out;
        char buf[4096];
        for (;;) {
            const size_t n = plain_->socket().read_some(net::buffer(buf), ec);
            out.append(buf, n);
            if (ec) break;
        }
        return out;
    }

    beast::tcp_stream& Plain() { return *plain_; }

private:
    bool tls_;
    net::io_context io_;
    net::ssl::context ssl_;
    std::unique_ptr<beast::tcp_stream> plain_;
    std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> secure_;
};

}  // namespace pellwin::testsupport
