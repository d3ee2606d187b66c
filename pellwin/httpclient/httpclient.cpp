#include "httpclient/httpclient.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <optional>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace pellwin::httpclient {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Client::Tls {
    ssl::context ctx{ssl::context::tls_client};
    std::optional<Error> setupError;
};

namespace {

constexpr size_t kChunk = 64 * 1024;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "address:port"; nullopt when it is not that.
std::optional<tcp::endpoint> endpointOf(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 6 < text.size() ||
        !allDigits(std::string_view(text).substr(colon + 1)))
        return std::nullopt;
    boost::system::error_code ec;
    auto addr = asio::ip::make_address(text.substr(0, colon), ec);
    const unsigned long port = std::stoul(text.substr(colon + 1));
    if (ec || port == 0 || port > 65535) return std::nullopt;
    return tcp::endpoint(addr, static_cast<unsigned short>(port));
}

bool isLoopback(const asio::ip::address& a) {
    if (a.is_v4()) return (a.to_v4().to_uint() >> 24) == 127;
    return a.is_v6() && a.to_v6().is_v4_mapped() &&
           (asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_uint() >> 24) == 127;
}

const std::string* resolveEntry(const Options& o, const std::string& host) {
    if (auto it = o.resolve.find(host); it != o.resolve.end()) return &it->second;
    for (size_t dot = host.find('.'); dot != std::string::npos; dot = host.find('.', dot + 1))
        if (auto it = o.resolve.find("*" + host.substr(dot)); it != o.resolve.end()) return &it->second;
    return nullptr;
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

Result<tcp::resolver::results_type> resolve(Exchange& ex, const Url& url) {
    if (const std::string* entry = resolveEntry(ex.opts, url.host)) {
        auto ep = endpointOf(*entry);
        if (!ep) return Error::Format("http: bad resolve entry for %s", url.host);
        return tcp::resolver::results_type::create(*ep, url.host, std::to_string(url.port));
    }
    tcp::resolver resolver(ex.io);
    beast::error_code ec;
    auto found = resolver.resolve(url.host, std::to_string(url.port), ec);
    if (ec) return Error::Format("http: resolve %s: %s", url.host, ec.message());
    return found;
}

Status connect(Exchange& ex, const tcp::resolver::results_type& endpoints, const Url& url) {
    if (!ex.arm(ex.opts.timeouts.connect)) return ex.expired("connect");
    beast::error_code ec;
    ex.stream.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) { ec = e; });
    ex.run();
    if (ec) return ex.fail(("connect to " + url.host).c_str(), ec);
    beast::error_code ignored;
    ex.stream.socket().set_option(tcp::no_delay(true), ignored);
    return Ok();
}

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

}  // namespace

std::string Response::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

Result<Url> ParseUrl(std::string_view text) {
    Url url;
    const size_t sep = text.find("://");
    if (sep == std::string_view::npos) return Error::Format("http: no scheme in URL");
    url.scheme = lower(std::string(text.substr(0, sep)));
    if (url.scheme != "http" && url.scheme != "https") return Error::Format("http: unsupported scheme %s", url.scheme);
    std::string_view rest = text.substr(sep + 3);
    const size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (authority.find('@') != std::string_view::npos) return Error("http: user info in URL refused");
    const size_t colon = authority.rfind(':');
    url.port = url.scheme == "https" ? 443 : 80;
    if (colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        if (!allDigits(port) || port.size() > 5 || std::stoul(std::string(port)) == 0 || std::stoul(std::string(port)) > 65535)
            return Error("http: bad port in URL");
        url.port = static_cast<uint16_t>(std::stoul(std::string(port)));
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return Error("http: no host in URL");
    for (unsigned char c : authority)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return Error("http: bad host in URL");
    url.host = lower(std::string(authority));
    if (const size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
    url.target = target.empty() ? "/" : target[0] == '?' ? "/" + std::string(target) : std::string(target);
    for (unsigned char c : url.target)
        if (c <= ' ' || c >= 0x7f) return Error("http: unencoded character in URL");
    return url;
}

namespace {

// Loading the system store is costly: clients with the same CA file share
// one context (contexts are safe to share once set up), kept for the life of
// the process so that short-lived clients do not load it again and again.
// There are as many as there are CA files in the settings: one or two.
std::shared_ptr<Client::Tls> sharedTls(const std::string& caFile) {
    static std::mutex mu;
    static std::map<std::string, std::shared_ptr<Client::Tls>> cache;
    std::lock_guard<std::mutex> lock(mu);
    if (auto found = cache[caFile]) return found;
    auto tls = std::make_shared<Client::Tls>();
    SSL_CTX_set_min_proto_version(tls->ctx.native_handle(), TLS1_2_VERSION);
    tls->ctx.set_verify_mode(ssl::verify_peer);
    beast::error_code ec;
    tls->ctx.set_default_verify_paths(ec);
    if (!caFile.empty()) {
        tls->ctx.load_verify_file(caFile, ec);
        if (ec) tls->setupError = Error::Format("http: CA file %s: %s", caFile, ec.message());
    }
    cache[caFile] = tls;
    return tls;
}

}  // namespace

Client::Client(Options options) : options_(std::move(options)), tls_(sharedTls(options_.caFile)) {}

Client::~Client() = default;

Result<Response> Client::Do(const Request& req, const SinkChooser& chooser, size_t bodyLimit) {
    auto url = ParseUrl(req.url);
    if (!url) return url.error();
    Exchange ex(options_);
    auto endpoints = resolve(ex, url.value());
    if (!endpoints) return endpoints.error();
    if (url.value().scheme == "http") {
        // Plain http carries keys and signatures in the clear: loopback only.
        for (const auto& e : endpoints.value())
            if (!isLoopback(e.endpoint().address()))
                return Error::Format("http: plain http refused to %s, which is not a loopback address", url.value().host);
    }
    if (Status st = connect(ex, endpoints.value(), url.value()); !st) return st.error();

    if (url.value().scheme == "http") {
        if (Status st = writeRequest(ex, ex.stream, req, url.value()); !st) return st.error();
        return readResponse(ex, ex.stream, req, chooser, bodyLimit);
    }
    if (tls_->setupError) return *tls_->setupError;
    beast::ssl_stream<beast::tcp_stream&> tls(ex.stream, tls_->ctx);
    if (!SSL_set_tlsext_host_name(tls.native_handle(), url.value().host.c_str()))
        return Error("http: cannot set the TLS server name");
    tls.set_verify_callback(ssl::host_name_verification(url.value().host));
    if (!ex.arm(options_.timeouts.connect)) return ex.expired("TLS handshake");
    beast::error_code ec;
    tls.async_handshake(ssl::stream_base::client, [&](beast::error_code e) { ec = e; });
    ex.run();
    if (ec) return ex.fail("TLS handshake", ec);
    if (Status st = writeRequest(ex, tls, req, url.value()); !st) return st.error();
    return readResponse(ex, tls, req, chooser, bodyLimit);
}

}  // namespace pellwin::httpclient
