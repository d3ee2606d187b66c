/*
 * Runs the camera's HTTP side on Boost.Asio and Beast, with one background thread serving the
 * connections. A connection's session reads a request, has it decided and recorded under one
 * mutex, then writes the answer, leaves the client waiting or parks a pull. Test threads change
 * the same scripts and state under that mutex through the public setters, so a change takes effect
 * from the next request decided. The list of parked pulls belongs to the io thread instead, and
 * other threads reach it by posting work there. start() must succeed before clients can connect,
 * and destruction stops the thread first.
 */
#include "fake_onvif_camera.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "snapshot_image.h"
#include "wire_names.h"

namespace fake_onvif {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Expects the name already in lower case, because answer() stores names that way. A missing header
// and an empty one both give an empty string.
std::string RecordedRequest::header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

// The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
// char may hold.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What decide() hands to the session. With stall or hold set nothing is written at once; a held
// pull gets a fresh Answer later, from its timer or from serveHeld().
struct Answer {
    bool stall = false;
    bool hold = false;  // a pull waiting for a queued answer
    std::chrono::milliseconds holdFor{0};
    unsigned status = 200;
    std::string body;
    std::string contentType = "application/soap+xml; charset=utf-8";
    std::string wwwAuthenticate;
};

// Seconds of an XML duration such as "PT1M" or "PT5S" (hours, minutes,
// seconds); -1 when it is not one.
long durationSeconds(const std::string& text) {
    // "PT" with nothing behind it is refused here. For "PT1M5S" the loop adds 60 at 'M' and 5 at
    // 'S' and returns 65.
    if (text.rfind("PT", 0) != 0 || text.size() < 3) return -1;
    long total = 0, value = 0;
    bool digits = false;
    for (size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            value = value * 10 + (c - '0');
            digits = true;
            if (value > 100000000) return -1;
            continue;
        }
        // A unit needs a number in front of it, so "PTS" is refused, and so is the second unit in
        // "PT1MS".
        if (!digits) return -1;
        if (c == 'H') total += value * 3600;
        else if (c == 'M') total += value * 60;
        else if (c == 'S') total += value;
        else return -1;
        value = 0;
        digits = false;
    }
    // Digits left without a unit, as in "PT5", make the whole text invalid.
    return digits ? -1 : total;
}

// The caller compares the whole header value with this, so the scheme must be spelled exactly
// "Basic" with one space behind it.
std::string basicCredentials(const std::string& user, const std::string& password) {
    return "Basic " + base64(user + ":" + password);
}

}  // namespace

// Owns the io context, the listener, the thread and all scripted data. Sessions keep a plain
// reference to it, so it has to outlive every handler that runs; stop() ensures that by joining
// the thread before destruction.
struct FakeOnvifCamera::Impl {
    explicit Impl(Config c) : config(std::move(c)), acceptor(io) {}

    // Account, digest and RTSP address may change while the camera runs; their setters and
    // decide() both hold the mutex below.
    Config config;
    // Declared before the acceptor, which is constructed from it.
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
    CameraState state;
    SnapshotScript snapshot;
    // Set by queuePull() and holdPulls(); clearScripts() leaves it set, so pulls remain long polls
    // from then on.
    bool queuedPulls = false;
    std::deque<PullScript> pulls;
    // Nonces of all tokens seen so far, accepted or not. clearRequests() does not empty it, so a
    // nonce stays used for the camera's lifetime.
    std::set<std::string> seenNonces;
    std::vector<RecordedRequest> records;

    std::string baseUrl() const { return "http://" + config.address + ":" + std::to_string(boundPort); }

    // Decides the answer to one request and records it.
    Answer answer(const http::request<http::string_body>& req) {
        RecordedRequest rec;
        rec.method = std::string(req.method_string());
        rec.target = std::string(req.target());
        // Assignment into the map means that the last of several headers with the same name is the
        // one kept.
        for (const auto& field : req) rec.headers[lower(std::string(field.name_string()))] = std::string(field.value());
        rec.body = req.body();
        rec.soap = readSoapRequest(rec.body);

        // One lock spans decision and recording, so a test that sees the record also sees any
        // setting the request stored. The record is moved in last, after decide() has filled in
        // its tokenOk and digestOk.
        std::lock_guard<std::mutex> lock(mutex);
        Answer a = decide(rec);
        rec.status = a.stall ? 0 : static_cast<int>(a.status);
        records.push_back(std::move(rec));
        return a;
    }

    // An entry for the action itself wins over the "*" entry; the result is map.end() when neither
    // exists.
    template <class Map>
    static auto scripted(const Map& map, const std::string& action) {
        auto it = map.find(action);
        return it != map.end() ? it : map.find("*");
    }

    // Checks the snapshot script's own challenge, not the camera-wide digest, but against the same
    // account. The path is compared without its query.
    Answer snapshotAnswer(RecordedRequest& rec) {
        Answer a;
        const std::string path = rec.target.substr(0, rec.target.find('?'));
        const std::string authorization = rec.header("authorization");
        bool allowed = true;
        if (snapshot.auth == SnapshotScript::Auth::Basic) {
            allowed = authorization == basicCredentials(config.user, config.password);
            if (!allowed) a.wwwAuthenticate = "Basic realm=\"" + snapshot.digest.realm + "\"";
        } else if (snapshot.auth == SnapshotScript::Auth::Digest) {
            allowed = digestMatches(snapshot.digest, authorization, config.user, config.password, rec.method, path);
            if (!allowed) a.wwwAuthenticate = challengeHeader(snapshot.digest);
        }
        // A request let in without an Authorization header, as Auth::None permits, leaves this
        // false.
        rec.digestOk = allowed && !authorization.empty();
        if (!allowed) {
            a.status = 401;
            a.contentType = "text/plain";
            a.body = "authentication required";
            return a;
        }
        // The drawn picture is stored in the script, so later requests get the same bytes without
        // drawing again until setSnapshot() replaces the script.
        if (snapshot.body.empty()) snapshot.body = makeImage(320, 180, "JPEG");
        a.contentType = snapshot.contentType;
        a.body = snapshot.body;
        return a;
    }

    // The first matching case wins, so the order of the checks is the behaviour: stalls,
    // snapshots, HTTP Digest, request form, token, scripted faults, own replies, long polls,
    // built-in replies. It runs with the mutex held and must not lock it again.
    Answer decide(RecordedRequest& rec) {
        Answer a;
        const SoapRequest& soap = rec.soap;
        // "*" stalls even snapshots and bodies that are not SOAP, while a named stall needs a
        // request whose action could be read.
        if (stalls.count("*") || (soap.ok && stalls.count(soap.action))) {
            a.stall = true;
            return a;
        }
        if (rec.method == "GET" && rec.target.rfind("/snapshot/", 0) == 0) return snapshotAnswer(rec);
        // This applies to every operation, including the two that need no UsernameToken. The 401
        // carries the challenge, so the client can repeat the request with an answer to it.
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
        // A token is checked even where none is required, so that the record shows whether it was
        // good.
        if (soap.token.present) {
            // insert() reports true just for the first use. The nonce is spent even if the
            // password check then fails, so sending the same token again cannot succeed.
            const bool fresh = seenNonces.insert(soap.token.nonce).second;
            rec.tokenOk = fresh && soap.token.username == config.user && tokenMatches(soap.token, config.password);
        }
        // Clients ask for the service addresses and the clock before they authenticate; the
        // token's digest covers a creation time that has to suit the camera's clock.
        const bool preAuth = soap.action == "GetCapabilities" || soap.action == "GetSystemDateAndTime";
        if (config.requireToken && !preAuth && !rec.tokenOk) {
            a.status = static_cast<unsigned>(config.authFaultStatus);
            a.body = faultEnvelope("ter:NotAuthorized", "Sender not authorized");
            return a;
        }
        // Placed after authentication, so a client with a wrong token sees the authorization fault
        // rather than the scripted one.
        if (auto f = scripted(faults, soap.action); f != faults.end()) {
            a.status = static_cast<unsigned>(f->second.status);
            a.body = faultEnvelope(f->second.subcode, f->second.reason);
            return a;
        }
        // An own reply for PullMessages is sent at once and takes nothing from the queue.
        if (auto r = replies.find(soap.action); r != replies.end()) {
            a.body = r->second;
            return a;
        }
        if (queuedPulls && soap.actionNs == ns::kEvents && soap.action == "PullMessages") {
            if (!pulls.empty()) {
                a.body = pullMessagesEnvelope(pulls.front());
                pulls.pop_front();
                return a;
            }
            const long wanted = durationSeconds(soap.argument("Timeout"));
            const auto cap = std::chrono::milliseconds(config.pullHoldMs);
            a.hold = true;
            // With the default cap of 60000 ms, "PT5S" waits 5000 ms and "PT2M" is cut from 120000
            // to 60000. A Timeout that cannot be read as a duration waits for the full cap.
            a.holdFor = wanted < 0 ? cap : std::min(cap, std::chrono::milliseconds(wanted * 1000));
            return a;
        }
        // The state goes in by pointer so that setting operations can store into it; the lock
        // taken in answer() covers those writes.
        ReplyContext context{baseUrl(), config.rtspUri, config.rtspBase, info, event, &state};
        if (auto built = builtInReply(soap, context)) {
            a.status = built->status;
            a.body = built->envelope;
            return a;
        }
        a.status = 500;
        a.body = faultEnvelope("ter:ActionNotSupported", "unknown operation " + soap.action);
        return a;
    }

    // One connection: read requests and answer them until either side closes.
    struct Session : std::enable_shared_from_this<Session> {
        Session(Impl& owner, tcp::socket s) : impl(owner), socket(std::move(s)), holdTimer(impl.io) {}
        Impl& impl;
        tcp::socket socket;
        // Kept across requests, since a read may already have taken in bytes of the next one.
        beast::flat_buffer buffer;
        std::unique_ptr<http::request_parser<http::string_body>> parser;
        // A member because async_write refers to the message until it completes, long after
        // respond() has returned.
        std::shared_ptr<http::response<http::string_body>> response;
        unsigned requestVersion = 11;
        bool requestKeepAlive = false;
        asio::steady_timer holdTimer;

        void read() {
            // A Beast parser handles one message, so each request needs a new one. A body above 4
            // MiB ends in a read error, which drops the connection.
            parser = std::make_unique<http::request_parser<http::string_body>>();
            parser->body_limit(4 * 1024 * 1024);
            auto self = shared_from_this();
            http::async_read(socket, buffer, *parser, [self](beast::error_code ec, size_t) {
                if (ec) return;
                self->handle(self->parser->release());
            });
        }

        void handle(http::request<http::string_body> req) {
            // Saved because a held pull is answered after the request object is gone.
            requestVersion = req.version();
            requestKeepAlive = req.keep_alive();
            const Answer a = impl.answer(req);
            if (a.stall) {
                // Keep the connection open, unanswered, until the client gives up or the camera stops.
                auto self = shared_from_this();
                // The empty handler exists to keep the session alive. It runs once the socket
                // turns readable, on further data or on the client's close, and then releases the
                // session.
                socket.async_wait(tcp::socket::wait_read, [self](beast::error_code) {});
                return;
            }
            if (a.hold) {
                hold(a.holdFor);
                return;
            }
            respond(a);
        }

        // A pull waits for a queued answer; at its time-out it gets one without notifications.
        void hold(std::chrono::milliseconds duration) {
            impl.held.push_back(shared_from_this());
            holdTimer.expires_after(duration);
            auto self = shared_from_this();
            holdTimer.async_wait([self](beast::error_code ec) {
                if (ec) return;
                auto& held = self->impl.held;
                const auto it = std::find(held.begin(), held.end(), self);
                // cancel() cannot recall a timer handler that is already queued with success. Not
                // finding the session here means serveHeld() has answered it, and a second
                // response must not be written.
                if (it == held.end()) return;
                held.erase(it);
                Answer empty;
                empty.body = pullMessagesEnvelope(PullScript{});
                self->respond(empty);
            });
        }

        void respond(const Answer& a) {
            response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.status),
                                                                           requestVersion);
            response->set(http::field::server, "fake-onvif");
            response->set(http::field::content_type, a.contentType);
            if (!a.wwwAuthenticate.empty()) response->set(http::field::www_authenticate, a.wwwAuthenticate);
            response->body() = a.body;
            response->keep_alive(requestKeepAlive);
            // Sets Content-Length from the body, so it has to follow the body assignment.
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

    // On the io thread: held pulls take the queued answers in order.
    std::deque<std::shared_ptr<Session>> held;  // touched on the io thread only

    // Pairs the oldest held pull with the oldest queued answer until either runs out. The mutex is
    // released before responding, as only the queue needs it.
    void serveHeld() {
        while (!held.empty()) {
            Answer a;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (pulls.empty()) return;
                a.body = pullMessagesEnvelope(pulls.front());
                pulls.pop_front();
            }
            // This copy keeps the session alive once it leaves the list and its timer is
            // cancelled.
            std::shared_ptr<Session> session = held.front();
            held.pop_front();
            session->holdTimer.cancel();
            session->respond(a);
        }
    }

    // Each accepted connection starts its own session, then the next accept is armed. Everything
    // runs on the single io thread, so sessions need no locking among themselves.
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

// Destroying a joinable std::thread terminates the program, so the thread is joined before Impl
// goes.
FakeOnvifCamera::~FakeOnvifCamera() { stop(); }

// Each socket step runs only if the one before succeeded, and any failure returns false with no
// thread started.
bool FakeOnvifCamera::start() {
    beast::error_code ec;
    const tcp::endpoint at(asio::ip::make_address(impl_->config.address, ec), impl_->config.port);
    if (ec) return false;
    impl_->acceptor.open(at.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(at, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return false;
    // With port 0 the system picks the port, so the real one is read back here, before the io
    // thread exists to use it in replies.
    impl_->boundPort = impl_->acceptor.local_endpoint().port();
    // Must come before run(), which returns immediately when it has no work pending.
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return true;
}

void FakeOnvifCamera::stop() {
    // Makes a second call, or a call without a successful start(), do nothing; the destructor
    // relies on this after an explicit stop().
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

CameraState FakeOnvifCamera::state() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->state;
}

// The callback runs with the mutex held, so it must not call this camera's locking members, such
// as state(), which would deadlock. Requests see all of its changes or none.
void FakeOnvifCamera::updateState(const std::function<void(CameraState&)>& change) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    change(impl_->state);
}

void FakeOnvifCamera::setSnapshot(const SnapshotScript& snapshot) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->snapshot = snapshot;
}

void FakeOnvifCamera::queuePull(const PullScript& pull) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->queuedPulls = true;
        impl_->pulls.push_back(pull);
    }
    // Posted after the push so no wake-up is lost: a pull that found the queue empty joins the
    // held list within the same handler, and serveHeld() runs after that handler.
    asio::post(impl_->io, [impl = impl_.get()] { impl->serveHeld(); });
}

void FakeOnvifCamera::holdPulls() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->queuedPulls = true;
}

size_t FakeOnvifCamera::heldPulls() const {
    // The held list lives on the io thread; ask there.
    auto count = std::make_shared<std::promise<size_t>>();
    auto result = count->get_future();
    asio::post(impl_->io, [count, impl = impl_.get()] { count->set_value(impl->held.size()); });
    // Without a running io thread the posted count never arrives, and the result is 0 after five
    // seconds.
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return 0;
    return result.get();
}

// Affects later requests; those already stalled stay unanswered. The event, the snapshot, the
// queued pulls and the camera state are kept.
void FakeOnvifCamera::clearScripts() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults.clear();
    impl_->stalls.clear();
    impl_->replies.clear();
}

// Returns a copy, so a test can go through it while the io thread records more.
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
