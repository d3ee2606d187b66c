#include "fake_onvif_camera.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <thread>

namespace fake_onvif {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string RecordedRequest::header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct Answer {
    bool stall = false;
    unsigned status = 200;
    std::string body;
    std::string wwwAuthenticate;
};

}  // namespace

struct FakeOnvifCamera::Impl {
    explicit Impl(Config c) : config(std::move(c)), acceptor(io) {}

    Config config;
    asio::io_context io;
    tcp::acceptor acceptor;
    std::thread thread;
    uint16_t boundPort = 0;

    mutable std::mutex mutex;  // everything below
    std::map<std::string, FaultScript> faults;
    std::set<std::string> stalls;
    std::map<std::string, std::string> replies;
    EventScript event;
    DeviceInformation info;
    std::set<std::string> seenNonces;
    std::vector<RecordedRequest> records;

    std::string baseUrl() const { return "http://" + config.address + ":" + std::to_string(boundPort); }

    // Decides the answer to one request and records it.
    Answer answer(const http::request<http::string_body>& req) {
        RecordedRequest rec;
        rec.method = std::string(req.method_string());
        rec.target = std::string(req.target());
        for (const auto& field : req) rec.headers[lower(std::string(field.name_string()))] = std::string(field.value());
        rec.body = req.body();
        rec.soap = readSoapRequest(rec.body);

        std::lock_guard<std::mutex> lock(mutex);
        Answer a = decide(rec);
        rec.status = a.stall ? 0 : static_cast<int>(a.status);
        records.push_back(std::move(rec));
        return a;
    }

    template <class Map>
    static auto scripted(const Map& map, const std::string& action) {
        auto it = map.find(action);
        return it != map.end() ? it : map.find("*");
    }

    Answer decide(RecordedRequest& rec) {
        Answer a;
        const SoapRequest& soap = rec.soap;
        if (stalls.count("*") || (soap.ok && stalls.count(soap.action))) {
            a.stall = true;
            return a;
        }
        if (config.digest.enabled) {
            const std::string path = rec.target.substr(0, rec.target.find('?'));
            rec.digestOk = digestMatches(config.digest, rec.header("authorization"), config.user, config.password,
                                         rec.method, path);
            if (!rec.digestOk) {
                a.status = 401;
                a.wwwAuthenticate = challengeHeader(config.digest);
                return a;
            }
        }
        if (rec.method != "POST" || !soap.ok) {
            a.status = 400;
            a.body = faultEnvelope("ter:InvalidArgVal", soap.ok ? "POST only" : soap.error);
            return a;
        }
        if (soap.token.present) {
            const bool fresh = seenNonces.insert(soap.token.nonce).second;
            rec.tokenOk = fresh && soap.token.username == config.user && tokenMatches(soap.token, config.password);
        }
        const bool preAuth = soap.action == "GetCapabilities" || soap.action == "GetSystemDateAndTime";
        if (config.requireToken && !preAuth && !rec.tokenOk) {
            a.status = static_cast<unsigned>(config.authFaultStatus);
            a.body = faultEnvelope("ter:NotAuthorized", "Sender not authorized");
            return a;
        }
        if (auto f = scripted(faults, soap.action); f != faults.end()) {
            a.status = static_cast<unsigned>(f->second.status);
            a.body = faultEnvelope(f->second.subcode, f->second.reason);
            return a;
        }
        if (auto r = replies.find(soap.action); r != replies.end()) {
            a.body = r->second;
            return a;
        }
        const ReplyContext context{baseUrl(), config.rtspUri, info, event};
        if (auto body = builtInReply(soap, context)) {
            a.body = *body;
            return a;
        }
        a.status = 500;
        a.body = faultEnvelope("ter:ActionNotSupported", "unknown operation " + soap.action);
        return a;
    }

    // One connection: read requests and answer them until either side closes.
    struct Session : std::enable_shared_from_this<Session> {
        Session(Impl& owner, tcp::socket s) : impl(owner), socket(std::move(s)) {}
        Impl& impl;
        tcp::socket socket;
        beast::flat_buffer buffer;
        std::unique_ptr<http::request_parser<http::string_body>> parser;
        std::shared_ptr<http::response<http::string_body>> response;

        void read() {
            parser = std::make_unique<http::request_parser<http::string_body>>();
            parser->body_limit(4 * 1024 * 1024);
            auto self = shared_from_this();
            http::async_read(socket, buffer, *parser, [self](beast::error_code ec, size_t) {
                if (ec) return;
                self->handle(self->parser->release());
            });
        }

        void handle(http::request<http::string_body> req) {
            const Answer a = impl.answer(req);
            if (a.stall) {
                // Keep the connection open, unanswered, until the client gives up or the camera stops.
                auto self = shared_from_this();
                socket.async_wait(tcp::socket::wait_read, [self](beast::error_code) {});
                return;
            }
            response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.status),
                                                                           req.version());
            response->set(http::field::server, "fake-onvif");
            response->set(http::field::content_type, "application/soap+xml; charset=utf-8");
            if (!a.wwwAuthenticate.empty()) response->set(http::field::www_authenticate, a.wwwAuthenticate);
            response->body() = a.body;
            response->keep_alive(req.keep_alive());
            response->prepare_payload();
            auto self = shared_from_this();
            http::async_write(socket, *response, [self](beast::error_code ec, size_t) {
                if (ec) return;
                if (!self->response->keep_alive()) {
                    beast::error_code ignored;
                    self->socket.shutdown(tcp::socket::shutdown_send, ignored);
                    return;
                }
                self->read();
            });
        }
    };

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(*this, std::move(socket))->read();
            accept();
        });
    }
};

FakeOnvifCamera::FakeOnvifCamera() : FakeOnvifCamera(Config{}) {}

FakeOnvifCamera::FakeOnvifCamera(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

FakeOnvifCamera::~FakeOnvifCamera() { stop(); }

bool FakeOnvifCamera::start() {
    beast::error_code ec;
    const tcp::endpoint at(asio::ip::make_address(impl_->config.address, ec), impl_->config.port);
    if (ec) return false;
    impl_->acceptor.open(at.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(at, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return false;
    impl_->boundPort = impl_->acceptor.local_endpoint().port();
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return true;
}

void FakeOnvifCamera::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->io.stop();
    impl_->thread.join();
}

uint16_t FakeOnvifCamera::port() const { return impl_->boundPort; }
std::string FakeOnvifCamera::base() const { return impl_->baseUrl(); }
std::string FakeOnvifCamera::deviceServiceUrl() const { return base() + "/onvif/device_service"; }

void FakeOnvifCamera::setAccount(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->config.user = user;
    impl_->config.password = password;
}

void FakeOnvifCamera::setDigest(const DigestScript& digest) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->config.digest = digest;
}

void FakeOnvifCamera::setRtspUri(const std::string& uri) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->config.rtspUri = uri;
}

void FakeOnvifCamera::setEvent(const EventScript& event) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->event = event;
}

void FakeOnvifCamera::setDeviceInformation(const DeviceInformation& info) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->info = info;
}

void FakeOnvifCamera::setFault(const std::string& action, const FaultScript& fault) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults[action] = fault;
}

void FakeOnvifCamera::setStall(const std::string& action) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stalls.insert(action);
}

void FakeOnvifCamera::setReply(const std::string& action, const std::string& envelope) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->replies[action] = envelope;
}

void FakeOnvifCamera::clearScripts() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults.clear();
    impl_->stalls.clear();
    impl_->replies.clear();
}

std::vector<RecordedRequest> FakeOnvifCamera::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->records;
}

size_t FakeOnvifCamera::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->records.size();
}

void FakeOnvifCamera::clearRequests() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->records.clear();
}

}  // namespace fake_onvif
