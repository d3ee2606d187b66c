#include "liveengine/httpflv/server.h"

#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include "liveengine/hub/listen.h"
#include "liveengine/httpflv/server_impl.h"
#include "qerpc/qetcp/tlsconfig.h"

namespace pellwin::liveengine::httpflv {

void Server::Impl::armAccept() {
    auto strand = asio::make_strand(io);
    acceptor->async_accept(strand, [self = shared_from_this()](const boost::system::error_code& ec, tcp::socket s) {
        if (self->stopping) return;
        if (ec) {
            if (ec == asio::error::operation_aborted) return;
            self->log->Warnf("liveengine, http-flv accept: %s.", ec.message());
        } else {
            auto base = self->tls ? MakeSecureConn(self, std::move(s), ++self->nextId)
                                  : MakePlainConn(self, std::move(s), ++self->nextId);
            {
                std::lock_guard<std::mutex> l(self->connsMu);
                self->conns.insert(base);
            }
            base->Start();
        }
        self->armAccept();
    });
}

Server::Server(ServerConfig cfg, std::shared_ptr<hub::Hub> hub)
    : impl_(std::make_shared<Impl>(std::move(cfg), std::move(hub))) {}

Server::~Server() { Stop(); }

Status Server::Start() {
    auto& in = *impl_;
    const char* what = in.cfg.Tls ? "https-flv" : "http-flv";
    if (in.acceptor) return Error::Format("liveengine, %s server already started", what);
    if (in.cfg.Tls) {
        auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
        qetcp::ApplyTLSDefaults(*ctx);
        boost::system::error_code ec;
        ctx->use_certificate_chain_file(in.cfg.CertFile, ec);
        if (ec) return Error::Format("liveengine, https-flv certificate %s: %s", in.cfg.CertFile, ec.message());
        ctx->use_private_key_file(in.cfg.KeyFile, ssl::context::pem, ec);
        if (ec) return Error::Format("liveengine, https-flv key %s: %s", in.cfg.KeyFile, ec.message());
        in.tls = std::move(ctx);
    }
    in.acceptor = std::make_unique<tcp::acceptor>(in.acceptStrand);
    auto st = hub::Listen(*in.acceptor, in.cfg.Addr, what);
    if (!st) {
        in.acceptor.reset();
        return st;
    }
    in.port = in.acceptor->local_endpoint().port();
    in.guard.emplace(asio::make_work_guard(in.io));
    asio::post(in.acceptStrand, [self = impl_] { self->armAccept(); });
    int n = in.cfg.Threads < 1 ? 1 : in.cfg.Threads;
    for (int i = 0; i < n; ++i) in.threads.emplace_back([self = impl_] { self->io.run(); });
    return Ok();
}

void Server::Stop() {
    auto& in = *impl_;
    if (in.threads.empty()) return;
    asio::post(in.acceptStrand, [self = impl_] {
        self->stopping = true;
        boost::system::error_code ec;
        self->acceptor->close(ec);
        std::vector<std::shared_ptr<ConnBase>> all;
        {
            std::lock_guard<std::mutex> l(self->connsMu);
            all.assign(self->conns.begin(), self->conns.end());
        }
        for (auto& c : all) c->Shut();
        self->guard.reset();
    });
    for (auto& t : in.threads) t.join();
    in.threads.clear();
    std::lock_guard<std::mutex> l(in.connsMu);
    in.conns.clear();
}

uint16_t Server::Port() const { return impl_->port; }

size_t Server::Connections() const {
    std::lock_guard<std::mutex> l(impl_->connsMu);
    return impl_->conns.size();
}

}  // namespace pellwin::liveengine::httpflv
