#include "asioserver/listeners.h"

#include <boost/asio/post.hpp>

namespace pellwin::asioserver {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::chrono::milliseconds kAcceptPause{50};

}  // namespace

Listeners::Listeners(const AcceptorOptions& opts, Failed failed)
    : opts_(opts), failed_(std::move(failed)), threads_(opts.lanes, opts.threadsPerLane) {}

Listeners::~Listeners() {
    // The connection table is gone by now: only the threads are left.
    threads_.Release();
    threads_.Join();
}

Status Listeners::Listen(const Bind& bind) {
    if (!listeners_.empty()) return Error("asioserver, already listening");
    const int n = opts_.listenerPerLane ? threads_.Lanes() : 1;
    for (int i = 0; i < n; ++i) {
        auto l = std::make_unique<Listener>();
        l->lane = i;
        l->ex = threads_.At(i)->ConnectionExecutor();
        l->acceptor = std::make_unique<tcp::acceptor>(l->ex);
        if (Status st = bind(*l->acceptor, i); !st) {
            boost::system::error_code ec;
            for (auto& open : listeners_) open->acceptor->close(ec);
            listeners_.clear();
            return st;
        }
        listeners_.push_back(std::move(l));
    }
    return Ok();
}

tcp::endpoint Listeners::LocalEndpoint() const {
    if (listeners_.empty()) return {};
    boost::system::error_code ec;
    auto ep = listeners_.front()->acceptor->local_endpoint(ec);
    return ec ? tcp::endpoint() : ep;
}

void Listeners::arm(Listener& l) {
    // Each new socket gets the executor its connection keeps for good.
    l.acceptor->async_accept(threads_.At(l.lane)->ConnectionExecutor(),
                             [this, &l](const boost::system::error_code& ec, tcp::socket s) {
                                 if (shutting_.load()) return;
                                 if (!ec) {
                                     noteAccept({});
                                     accepted(std::move(s), l.lane);
                                     arm(l);
                                     return;
                                 }
                                 if (ec == asio::error::operation_aborted) return;
                                 // Out of descriptors and the like.
                                 noteAccept(ec);
                                 if (failed_) failed_(ec);
                                 l.pause = std::make_unique<asio::steady_timer>(l.ex, kAcceptPause);
                                 l.pause->async_wait([this, &l](const boost::system::error_code& e) {
                                     if (!e && !shutting_.load()) arm(l);
                                 });
                             });
}

void Listeners::Start() {
    for (auto& l : listeners_) {
        Listener* p = l.get();
        asio::post(p->ex, [this, p] {
            if (!shutting_.load()) arm(*p);
        });
    }
    started_ = true;
    threads_.Start();
}

void Listeners::noteAccept(const boost::system::error_code& ec) {
    std::lock_guard<std::mutex> g(failureMu_);
    if (!ec) failure_.clear();
    else failure_ = ec.message();
}

Status Listeners::Health() const {
    if (shutting_.load()) return Error("stopping");
    if (!started_.load() || listeners_.empty()) return Error("not listening");
    std::lock_guard<std::mutex> g(failureMu_);
    if (!failure_.empty()) return Error::Format("accept fails: %s", failure_);
    return Ok();
}

void Listeners::Shutdown() {
    if (shutting_.exchange(true)) return;
    for (auto& l : listeners_) {
        Listener* p = l.get();
        // On the listener's own executor: its accept handler touches the same objects.
        asio::post(p->ex, [p] {
            boost::system::error_code ec;
            p->acceptor->close(ec);
            if (p->pause) p->pause->cancel();
        });
    }
    shutConnections();
    threads_.Release();
}

void Listeners::Join() {
    threads_.Join();
    joined();
}

void Listeners::Stop() {
    Shutdown();
    Join();
}

}  // namespace pellwin::asioserver
