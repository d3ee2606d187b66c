// The server's shared state and the connection factories, between the
// server and the two connection kinds. Each kind is compiled on its own: the
// Beast HTTP and TLS stream code behind them is the heaviest of the agent.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "liveengine/httpflv/server.h"

namespace pellwin::liveengine::httpflv {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;

class ConnBase {
public:
    virtual ~ConnBase() = default;
    virtual void Start() = 0;
    virtual void Shut() = 0;
};

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    Impl(ServerConfig c, std::shared_ptr<hub::Hub> h)
        : cfg(std::move(c)), hub(std::move(h)), log(hub->LogRef()), acceptStrand(asio::make_strand(io)) {}

    ServerConfig cfg;
    std::shared_ptr<hub::Hub> hub;
    hub::LogPtr log;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    Strand acceptStrand;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<ssl::context> tls;
    std::vector<std::thread> threads;
    uint16_t port = 0;
    std::atomic<uint64_t> nextId{0};
    bool stopping = false;  // on acceptStrand

    mutable std::mutex connsMu;
    std::set<std::shared_ptr<ConnBase>> conns;

    void armAccept();
    void remove(ConnBase* c) {
        std::lock_guard<std::mutex> l(connsMu);
        for (auto it = conns.begin(); it != conns.end(); ++it)
            if (it->get() == c) {
                conns.erase(it);
                return;
            }
    }
    bool allowed(const std::string& origin) const {
        return !origin.empty() && std::find(cfg.AllowOrigins.begin(), cfg.AllowOrigins.end(), origin) !=
                                      cfg.AllowOrigins.end();
    }
};

// A viewer connection on an accepted socket, not yet started.
std::shared_ptr<ConnBase> MakePlainConn(std::shared_ptr<Server::Impl> srv, tcp::socket s, uint64_t id);
std::shared_ptr<ConnBase> MakeSecureConn(std::shared_ptr<Server::Impl> srv, tcp::socket s, uint64_t id);

}  // namespace pellwin::liveengine::httpflv
