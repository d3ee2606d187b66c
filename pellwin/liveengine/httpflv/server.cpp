#include "liveengine/httpflv/server.h"

#include <boost/system/error_code.hpp>

#include "liveengine/hub/listen.h"
#include "liveengine/httpflv/server_impl.h"
#include "qerpc/qetcp/tlsconfig.h"

namespace pellwin::liveengine::httpflv {

Server::Impl::Impl(ServerConfig c, std::shared_ptr<hub::Hub> h)
    : cfg(std::move(c)), hub(std::move(h)), log(hub->LogRef()),
      acceptor({1, cfg.Threads < 1 ? 1 : cfg.Threads, false},
               [this](tcp::socket s, int) {
                   return tls ? MakeSecureConn(shared_from_this(), std::move(s), ++nextId)
                              : MakePlainConn(shared_from_this(), std::move(s), ++nextId);
               },
               [this](const boost::system::error_code& ec) {
                   log->Warnf("liveengine, http-flv accept: %s.", ec.message());
               }) {}

Server::Server(ServerConfig cfg, std::shared_ptr<hub::Hub> hub)
    : impl_(std::make_shared<Impl>(std::move(cfg), std::move(hub))) {}

Server::~Server() { Stop(); }

Status Server::Start() {
    auto& in = *impl_;
    const char* what = in.cfg.Tls ? "https-flv" : "http-flv";
    if (in.listening) return Error::Format("liveengine, %s server already started", what);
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
    auto st = in.acceptor.Listen([&in, what](tcp::acceptor& a, int) { return hub::Listen(a, in.cfg.Addr, what); });
    if (!st) return st;
    in.listening = true;
    in.acceptor.Start();
    return Ok();
}

void Server::Stop() {
    if (impl_->listening) impl_->acceptor.Stop();
}

uint16_t Server::Port() const { return impl_->listening ? impl_->acceptor.Port() : 0; }

size_t Server::Connections() const { return impl_->acceptor.Connections(); }

}  // namespace pellwin::liveengine::httpflv
