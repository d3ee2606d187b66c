#include "httpclient/httpclient.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>

#include "httpclient/exchange.h"

namespace pellwin::httpclient {

struct Client::Tls {
    ssl::context ctx{ssl::context::tls_client};
    std::optional<Error> setupError;
};

namespace {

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

void PrepareTrust(const std::string& caFile) { (void)sharedTls(caFile); }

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

    if (url.value().scheme == "http") return ExchangePlain(ex, req, url.value(), chooser, bodyLimit);
    if (tls_->setupError) return *tls_->setupError;
    return ExchangeTls(ex, tls_->ctx, req, url.value(), chooser, bodyLimit);
}

}  // namespace pellwin::httpclient
