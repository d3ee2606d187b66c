// The server's shared state and the connection factories, between the
// server and the two connection kinds. Each kind is compiled on its own: the
// Beast HTTP and TLS stream code behind them is the heaviest of the agent.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "asioserver/acceptor.h"
#include "liveengine/httpflv/server.h"

namespace pellwin::liveengine::httpflv {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

class ConnBase {
public:
    virtual ~ConnBase() = default;
    virtual void Start() = 0;
    virtual void Shut() = 0;
};

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    Impl(ServerConfig c, std::shared_ptr<hub::Hub> h);

    ServerConfig cfg;
    std::shared_ptr<hub::Hub> hub;
    hub::LogPtr log;
    std::unique_ptr<ssl::context> tls;
    asioserver::Acceptor<ConnBase> acceptor;
    bool listening = false;
    std::atomic<uint64_t> nextId{0};

    void remove(ConnBase* c) { acceptor.Remove(c); }
    bool allowed(const std::string& origin) const {
        return !origin.empty() && std::find(cfg.AllowOrigins.begin(), cfg.AllowOrigins.end(), origin) !=
                                      cfg.AllowOrigins.end();
    }
};

// A viewer connection on an accepted socket, not yet started.
std::shared_ptr<ConnBase> MakePlainConn(std::shared_ptr<Server::Impl> srv, tcp::socket s, uint64_t id);
std::shared_ptr<ConnBase> MakeSecureConn(std::shared_ptr<Server::Impl> srv, tcp::socket s, uint64_t id);

}  // namespace pellwin::liveengine::httpflv
