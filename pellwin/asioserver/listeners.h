// What every TCP server of the agent does around its connections: listen,
// accept, run the io threads, and stop gracefully (listeners closed, every
// connection told to end, every thread joined). The connection table sits in
// Acceptor<Conn> above; this part knows no connection type.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "asioserver/iothreads.h"
#include "baselib/common/result.h"

namespace pellwin::asioserver {

struct AcceptorOptions {
    int lanes = 1;           // io_contexts
    int threadsPerLane = 1;  // threads running each
    // Every lane accepts on a listener of its own (with port reuse the
    // kernel spreads connections); else lane 0 accepts and serves them all.
    bool listenerPerLane = false;
};

class Listeners {
public:
    // Opens, configures, binds and listens one acceptor; listener is 0 for
    // the first (the others may reuse what it bound).
    using Bind = std::function<Status(boost::asio::ip::tcp::acceptor& acceptor, int listener)>;
    // An accept that failed for a reason other than the stop; the listener
    // tries again after a pause instead of spinning.
    using Failed = std::function<void(const boost::system::error_code&)>;

    Listeners(const AcceptorOptions& opts, Failed failed);
    virtual ~Listeners();
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Before Start. Without it the lanes run with no listener.
    Status Listen(const Bind& bind);
    // The first listener's bound address.
    boost::asio::ip::tcp::endpoint LocalEndpoint() const;
    uint16_t Port() const { return LocalEndpoint().port(); }

    // Arms the listeners (unless already shut down) and starts the threads.
    void Start();
    // Closes the listeners, tells every connection to end and lets the
    // lanes end when their work is done; returns at once. Any thread, the
    // io threads included, any number of times.
    void Shutdown();
    // Waits for every io thread; never from one of them.
    void Join();
    // Shutdown and Join.
    void Stop();
    bool ShuttingDown() const { return shutting_.load(); }
    // Ok while the listeners accept; else why not: not started, stopping,
    // or the last accept failed (out of descriptors and the like).
    Status Health() const;

    int Lanes() const { return threads_.Lanes(); }
    const LanePtr& Lane(int i) const { return threads_.At(i); }

protected:
    // A new socket on the executor its connection keeps, called on the
    // listener's executor.
    virtual void accepted(boost::asio::ip::tcp::socket s, int lane) = 0;
    virtual void shutConnections() = 0;
    // After every thread ended.
    virtual void joined() {}

private:
    struct Listener {
        int lane;
        boost::asio::any_io_executor ex;
        std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor;
        std::unique_ptr<boost::asio::steady_timer> pause;
    };
    void arm(Listener& l);
    void noteAccept(const boost::system::error_code& ec);

    const AcceptorOptions opts_;
    const Failed failed_;
    IoThreads threads_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::atomic<bool> shutting_{false};
    std::atomic<bool> started_{false};
    mutable std::mutex failureMu_;
    std::string failure_;  // the last accept's error; empty once one succeeds
};

}  // namespace pellwin::asioserver
