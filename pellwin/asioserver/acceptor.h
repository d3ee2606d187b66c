// One TCP server core for the agent's servers: the listeners and io
// threads of Listeners plus the table of open connections. Conn is made
// from an accepted socket and needs two members:
//   void Start();  // on the socket's executor, once, after it joined the table
//   void Shut();   // from any thread: end soon, on its own executor
// A connection leaves the table through Remove when it has ended. Stop
// ends every connection and joins every thread.
#pragma once

#include <boost/asio/dispatch.hpp>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asioserver/listeners.h"

namespace pellwin::asioserver {

template <class Conn>
class Acceptor : public Listeners {
public:
    using ConnPtr = std::shared_ptr<Conn>;
    // A connection for an accepted socket served by the lane; null refuses it.
    using Make = std::function<ConnPtr(boost::asio::ip::tcp::socket s, int lane)>;

    Acceptor(const AcceptorOptions& opts, Make make, Failed failed = nullptr)
        : Listeners(opts, std::move(failed)), make_(std::move(make)) {}
    ~Acceptor() override { Stop(); }

    // From the connection, when it has ended.
    void Remove(const Conn* c) {
        std::lock_guard<std::mutex> l(mu_);
        table_.erase(c);
    }
    size_t Connections() const {
        std::lock_guard<std::mutex> l(mu_);
        return table_.size();
    }

protected:
    void accepted(boost::asio::ip::tcp::socket s, int lane) override {
        auto ex = s.get_executor();
        ConnPtr c = make_(std::move(s), lane);
        if (!c) return;
        // Inline when the listener shares the connection's executor.
        boost::asio::dispatch(ex, [this, c] {
            {
                std::lock_guard<std::mutex> l(mu_);
                // Too late: dropping it closes the socket.
                if (closed_) return;
                table_.emplace(c.get(), c);
            }
            c->Start();
        });
    }

    void shutConnections() override {
        std::vector<ConnPtr> all;
        {
            std::lock_guard<std::mutex> l(mu_);
            closed_ = true;
            all.reserve(table_.size());
            for (auto& e : table_) all.push_back(e.second);
        }
        for (auto& c : all) c->Shut();
    }

    // Whatever did not say it ended goes with the threads.
    void joined() override {
        std::unordered_map<const Conn*, ConnPtr> left;
        {
            std::lock_guard<std::mutex> l(mu_);
            left.swap(table_);
        }
    }

private:
    const Make make_;
    mutable std::mutex mu_;
    bool closed_ = false;
    std::unordered_map<const Conn*, ConnPtr> table_;
};

}  // namespace pellwin::asioserver
