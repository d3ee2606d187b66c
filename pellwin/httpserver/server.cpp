#include "httpserver/server.h"

#include <sys/socket.h>

#include <atomic>
#include <list>
#include <thread>

#include "asioserver/acceptor.h"
#include "httpserver/conn.h"
#include "logs/qelog.h"

namespace pellwin::httpserver {

std::string PeerText(const tcp::endpoint& ep) {
    const std::string host = ep.address().to_string();
    return (ep.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(ep.port());
}

namespace {

// The accepted socket until its thread has ended. The server's list holds
// it until the thread is joined, so the thread never holds the last
// reference.
class Handle {
public:
    using Done = std::function<void(Handle*)>;
    Handle(tcp::socket s, net::ssl::context* tls, const Server& server, const Settings& conf, Done done)
        : sock_(std::move(s)), tls_(tls), server_(server), conf_(conf), done_(std::move(done)) {}
    ~Handle() { Join(); }

    void Start() {
        beast::error_code ec;
        const auto peer = sock_.remote_endpoint(ec);
        const std::string remote = ec ? std::string() : PeerText(peer);
        const auto protocol = sock_.local_endpoint(ec).protocol();
        {
            std::lock_guard<std::mutex> lk(mu_);
            fd_ = sock_.release(ec);
            // Evicted before it started: it ends at its first read.
            if (!ec && waiting_.Since() == Waiting::kEvicted) ::shutdown(fd_, SHUT_RDWR);
        }
        if (ec) {
            finished_ = true;
            done_(this);
            return;
        }
        thread_ = std::thread([this, remote, protocol] { run(remote, protocol); });
    }

    // From any thread: ends the connection's blocking steps.
    void Shut() {
        std::lock_guard<std::mutex> lk(mu_);
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    bool Finished() const { return finished_.load(); }
    bool Tls() const { return tls_ != nullptr; }
    Waiting& State() { return waiting_; }
    void Join() {
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }

private:
    // `lowest` is null when the stream went with a take-over.
    void close(beast::tcp_stream* lowest) {
        // fd_ is dropped before the descriptor closes, so Shut never
        // reaches a number the system has handed out again.
        std::lock_guard<std::mutex> lk(mu_);
        fd_ = -1;
        beast::error_code ec;
        if (lowest) lowest->socket().close(ec);
    }

    void run(const std::string& remote, const tcp& protocol) {
        // Shared: a TLS stream handed over keeps the context it runs on.
        auto io = std::make_shared<net::io_context>();
        tcp::socket s(*io);
        beast::error_code ec;
        s.assign(protocol, fd_, ec);
        if (!ec) {
            s.set_option(tcp::no_delay(true), ec);
            beast::tcp_stream stream(std::move(s));
            if (tls_) {
                Connection<Secure> c(server_, conf_, io, Secure(std::move(stream), *tls_), remote, waiting_);
                c.Serve();
                close(c.Lowest());
            } else {
                Connection<Plain> c(server_, conf_, io, std::move(stream), remote, waiting_);
                c.Serve();
                close(c.Lowest());
            }
        }
        finished_ = true;
        done_(this);
    }

    tcp::socket sock_;
    net::ssl::context* tls_;
    const Server& server_;
    const Settings& conf_;
    Done done_;
    std::mutex mu_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    Waiting waiting_;  // from the accept
};

using HandlePtr = std::shared_ptr<Handle>;

}  // namespace

struct Server::Impl {
    std::unique_ptr<net::ssl::context> tls;
    std::unique_ptr<asioserver::Acceptor<Handle>> http, https;
    std::mutex mu;
    std::list<HandlePtr> handles;
    bool stopped = false;

    // A flood of connections would write a line each: one a second at most,
    // with the count of those it stands for.
    struct Notice {
        int64_t lastNs = 0;
        int64_t untold = 0;
    } evictedNotice, refusedNotice;

    static void tell(Notice& n, const char* what, bool tls, size_t budget) {
        ++n.untold;
        const int64_t now = Waiting::Now();
        if (n.lastNs != 0 && now - n.lastNs < 1000000000) return;
        logs::DefaultLog()->Warnf("httpserver, %s listener at its budget of %d connections: %d %s.",
                                  tls ? "HTTPS" : "HTTP", static_cast<int64_t>(budget), n.untold, what);
        n.lastNs = now;
        n.untold = 0;
    }

    HandlePtr make(tcp::socket s, net::ssl::context* ctx, const Server& server, const Settings& conf,
                   asioserver::Acceptor<Handle>* owner) {
        std::list<HandlePtr> finished;
        std::lock_guard<std::mutex> lk(mu);
        if (stopped) return nullptr;
        const bool tls = ctx != nullptr;
        size_t open = 0;
        Handle* oldest = nullptr;
        int64_t oldestSince = 0;
        for (auto it = handles.begin(); it != handles.end();) {
            if ((*it)->Finished()) {
                finished.push_back(*it);
                it = handles.erase(it);
                continue;
            }
            const int64_t since = (*it)->State().Since();
            if ((*it)->Tls() == tls && since != Waiting::kEvicted) {
                ++open;
                if (since > 0 && (!oldest || since < oldestSince)) {
                    oldest = it->get();
                    oldestSince = since;
                }
            }
            ++it;
        }
        if (open >= conf.MaxConnections) {
            // The oldest connection still without a whole request makes room;
            // one that is serving a request is never cut for a newcomer.
            if (oldest && oldest->State().Evict(oldestSince)) {
                oldest->Shut();
                tell(evictedNotice, "waiting ones cut for newer ones", tls, conf.MaxConnections);
            } else {
                tell(refusedNotice, "new ones refused, every open one serving", tls, conf.MaxConnections);
                return nullptr;
            }
        }
        auto h = std::make_shared<Handle>(std::move(s), ctx, server, conf,
                                          [owner](Handle* self) { owner->Remove(self); });
        handles.push_back(h);
        // The finished ones are joined as `finished` goes, outside no lock
        // they need: their threads have returned.
        for (auto& f : finished) f->Join();
        return h;
    }
};

Server::Server(Settings settings) : settings_(std::move(settings)), impl_(std::make_shared<Impl>()) {}

Server::~Server() { Stop(); }

namespace {

Status bindTo(tcp::acceptor& a, const std::string& host, int port) {
    beast::error_code ec;
    const auto address = net::ip::make_address(host.empty() ? "127.0.0.1" : host, ec);
    if (ec) return Error::Format("httpserver: bad listen host %s: %s", host, ec.message());
    const tcp::endpoint ep(address, static_cast<uint16_t>(port));
    a.open(ep.protocol(), ec);
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return Error::Format("httpserver: listen %s:%d: %s", host, static_cast<int64_t>(port), ec.message());
    return Ok();
}

}  // namespace

Status Server::Start() {
    if (settings_.EnableFcgi)
        logs::DefaultLog()->Warnf("httpserver, FastCGI is not served here: plain HTTP instead.");
    auto failed = [](const boost::system::error_code& ec) {
        logs::DefaultLog()->Warnf("httpserver, accept: %s.", ec.message());
    };
    if (settings_.EnableHTTP) {
        auto* self = this;
        impl_->http = std::make_unique<asioserver::Acceptor<Handle>>(
            asioserver::AcceptorOptions{},
            [self](tcp::socket s, int) {
                return self->impl_->make(std::move(s), nullptr, *self, self->settings_, self->impl_->http.get());
            },
            failed);
        auto st = impl_->http->Listen([this](tcp::acceptor& a, int) {
            return bindTo(a, settings_.HTTPAddr, settings_.HTTPPort);
        });
        if (!st) return st;
    }
    if (settings_.EnableHTTPS) {
        impl_->tls = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
        impl_->tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                                net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                                net::ssl::context::no_tlsv1_1);
        beast::error_code ec;
        impl_->tls->use_certificate_chain_file(settings_.HTTPSCertFile, ec);
        if (!ec) impl_->tls->use_private_key_file(settings_.HTTPSKeyFile, net::ssl::context::pem, ec);
        if (ec) return Error::Format("httpserver: certificate %s: %s", settings_.HTTPSCertFile, ec.message());
        auto* self = this;
        impl_->https = std::make_unique<asioserver::Acceptor<Handle>>(
            asioserver::AcceptorOptions{},
            [self](tcp::socket s, int) {
                return self->impl_->make(std::move(s), self->impl_->tls.get(), *self, self->settings_,
                                         self->impl_->https.get());
            },
            failed);
        auto st = impl_->https->Listen([this](tcp::acceptor& a, int) {
            return bindTo(a, settings_.HTTPSAddr, settings_.HTTPSPort);
        });
        if (!st) return st;
    }
    if (!impl_->http && !impl_->https) return Error("httpserver: neither HTTP nor HTTPS is on");
    if (impl_->http) impl_->http->Start();
    if (impl_->https) impl_->https->Start();
    return Ok();
}

void Server::Stop() {
    {
        std::lock_guard<std::mutex> lk(impl_->mu);
        if (impl_->stopped) return;
        impl_->stopped = true;
    }
    if (impl_->http) impl_->http->Stop();
    if (impl_->https) impl_->https->Stop();
    std::list<HandlePtr> all;
    {
        std::lock_guard<std::mutex> lk(impl_->mu);
        all.swap(impl_->handles);
    }
    for (auto& h : all) h->Shut();
    for (auto& h : all) h->Join();
}

uint16_t Server::HTTPPort() const { return impl_->http ? impl_->http->Port() : 0; }
uint16_t Server::HTTPSPort() const { return impl_->https ? impl_->https->Port() : 0; }

Status Server::Health() const {
    struct Face {
        bool enabled;
        const asioserver::Acceptor<Handle>* acceptor;
        const char* name;
    };
    const Face faces[] = {{settings_.EnableHTTP, impl_->http.get(), "HTTP"},
                          {settings_.EnableHTTPS, impl_->https.get(), "HTTPS"}};
    for (const auto& f : faces) {
        if (!f.enabled) continue;
        if (!f.acceptor) return Error::Format("httpserver: the %s listener is not started", std::string(f.name));
        if (auto st = f.acceptor->Health(); !st)
            return Error::Format("httpserver: the %s listener: %s", std::string(f.name), st.error().text());
    }
    return Ok();
}

size_t Server::Connections() const {
    std::lock_guard<std::mutex> lk(impl_->mu);
    size_t n = 0;
    for (const auto& h : impl_->handles)
        if (!h->Finished()) ++n;
    return n;
}

}  // namespace pellwin::httpserver
