// One request and its answer on a connected stream: the Beast HTTP code
// behind Client::Do, compiled once for the plain and once for the TLS
// stream, each in a source of its own (they are the heaviest of the agent).
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "httpclient/httpclient.h"

namespace pellwin::httpclient {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr size_t kChunk = 64 * 1024;

inline std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// One exchange: every step is an asynchronous operation run to its end on a
// private I/O context, under the step's time-out and the whole deadline.
class Exchange {
public:
    explicit Exchange(const Options& o) : opts(o), stream(io) {
        if (o.timeouts.whole.count() > 0) deadline_ = SteadyClock::now() + o.timeouts.whole;
    }

    // Arms the time-out of the next step; false when the deadline has passed.
    bool arm(milliseconds step) {
        auto until = SteadyClock::now() + step;
        if (deadline_) {
            if (SteadyClock::now() >= *deadline_) return false;
            until = std::min(until, *deadline_);
        }
        stream.expires_at(until);
        return true;
    }

    void run() {
        io.restart();
        io.run();
    }

    Error fail(const char* step, const beast::error_code& ec) const {
        if (ec == beast::error::timeout) {
            const bool whole = deadline_ && SteadyClock::now() >= *deadline_;
            return Error::Format("http: %s: timed out%s", step, whole ? " (whole request)" : "");
        }
        return Error::Format("http: %s: %s", step, ec.message());
    }
    Error expired(const char* step) const { return Error::Format("http: %s: timed out (whole request)", step); }

    const Options& opts;
    asio::io_context io{1};
    beast::tcp_stream stream;

private:
    std::optional<SteadyClock::time_point> deadline_;
};

template <class Stream>
Status writeAll(Exchange& ex, Stream& stream, const char* data, size_t n) {
    if (!ex.arm(ex.opts.timeouts.readWrite)) return ex.expired("sending request");
    beast::error_code ec;
    asio::async_write(stream, asio::buffer(data, n), [&](beast::error_code e, size_t) { ec = e; });
    ex.run();
    if (ec) return ex.fail("sending request", ec);
    return Ok();
}

template <class Stream>
Status writeRequest(Exchange& ex, Stream& stream, const Request& req, const Url& url) {
    http::request<http::empty_body> head{http::string_to_verb(req.method), url.target, 11};
    if (head.method() == http::verb::unknown) return Error::Format("http: unknown method %s", req.method);
    const bool defaultPort = (url.scheme == "https" && url.port == 443) || (url.scheme == "http" && url.port == 80);
    head.set(http::field::host, defaultPort ? url.host : url.host + ":" + std::to_string(url.port));
    head.set(http::field::connection, "close");
    for (const auto& [name, value] : req.headers) head.set(name, value);
    const uint64_t size = req.bodyReader ? req.bodySize : req.body.size();
    if (size > 0 || head.method() == http::verb::put || head.method() == http::verb::post) head.content_length(size);

    http::request_serializer<http::empty_body> sr(head);
    if (!ex.arm(ex.opts.timeouts.readWrite)) return ex.expired("sending request");
    beast::error_code ec;
    http::async_write_header(stream, sr, [&](beast::error_code e, size_t) { ec = e; });
    ex.run();
    if (ec) return ex.fail("sending request", ec);

    if (!req.bodyReader) return req.body.empty() ? Ok() : writeAll(ex, stream, req.body.data(), req.body.size());
    std::vector<uint8_t> chunk(kChunk);
    uint64_t left = req.bodySize;
    while (left > 0) {
        auto got = req.bodyReader->Read(chunk.data(), static_cast<size_t>(std::min<uint64_t>(left, kChunk)));
        const size_t n = got.hasValue() ? got.value() : 0;
        if (n > 0) {
            if (Status st = writeAll(ex, stream, reinterpret_cast<const char*>(chunk.data()), n); !st) return st;
            left -= n;
        }
        if (!got.ok()) {
            if (left == 0) break;
            return Error::Format("http: reading request body: %s", got.error().text());
        }
    }
    return Ok();
}

template <class Stream>
Result<Response> readResponse(Exchange& ex, Stream& stream, const Request& req, const SinkChooser& chooser,
                              size_t bodyLimit) {
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.header_limit(64 * 1024);
    if (req.method == "HEAD") parser.skip(true);
    if (!ex.arm(ex.opts.timeouts.header)) return ex.expired("reading response header");
    beast::error_code ec;
    http::async_read_header(stream, buffer, parser, [&](beast::error_code e, size_t) { ec = e; });
    ex.run();
    if (ec) return ex.fail("reading response header", ec);

    Response res;
    res.status = static_cast<int>(parser.get().result_int());
    for (const auto& field : parser.get()) res.headers.emplace(lower(std::string(field.name_string())), std::string(field.value()));
    BodySink sink = chooser ? chooser(res) : BodySink();

    std::vector<char> chunk(kChunk);
    while (!parser.is_done()) {
        parser.get().body().data = chunk.data();
        parser.get().body().size = chunk.size();
        if (!ex.arm(ex.opts.timeouts.readWrite)) return Result<Response>(std::move(res), ex.expired("reading response body"));
        ec = {};
        http::async_read_some(stream, buffer, parser, [&](beast::error_code e, size_t) { ec = e; });
        ex.run();
        if (ec == http::error::need_buffer) ec = {};
        const size_t n = chunk.size() - parser.get().body().size;
        if (n > 0) {
            res.bodyBytes += n;
            if (sink) {
                if (Status st = sink(chunk.data(), n); !st) return Result<Response>(std::move(res), st.error());
            } else if (res.body.size() + n > bodyLimit) {
                return Result<Response>(std::move(res),
                                        Error::Format("http: response body larger than %d bytes", static_cast<uint64_t>(bodyLimit)));
            } else {
                res.body.append(chunk.data(), n);
            }
        }
        if (ec) {
            if (ec == http::error::partial_message || ec == http::error::end_of_stream)
                return Result<Response>(std::move(res), Error("http: response body cut short"));
            return Result<Response>(std::move(res), ex.fail("reading response body", ec));
        }
    }
    return res;
}

// The request and the answer over the connected plain stream, or over TLS on
// it (server name, host name check, handshake) with the shared context.
Result<Response> ExchangePlain(Exchange& ex, const Request& req, const Url& url, const SinkChooser& chooser,
                               size_t bodyLimit);
Result<Response> ExchangeTls(Exchange& ex, ssl::context& ctx, const Request& req, const Url& url,
                             const SinkChooser& chooser, size_t bodyLimit);

}  // namespace pellwin::httpclient
