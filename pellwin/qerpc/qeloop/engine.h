// The event-loop engine under the event-loop RPC server, on Boost.Asio: a
// number of loops, each an io_context run by its own thread, that poll many
// sockets and call one EventHandler. For "tcp" every loop has its own
// acceptor on the address (port reuse lets the kernel spread connections)
// and keeps the connections it accepted; for "udp" one socket on one loop,
// every datagram handed over as a connection of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "qerpc/qeloop/inbuffer.h"

namespace pellwin::asioserver {
template <class Conn>
class Acceptor;
}

namespace pellwin::qeloop {

// What a handler asks of the engine after an event.
enum class Action { None, Close, Shutdown };

// A socket address of the engine: network ("tcp", "udp") and "ip:port".
struct NetAddr {
    std::string network;
    std::string str;
};

struct Loop;
class Engine;

// One connection of the engine: an accepted stream, or one datagram with its
// sender. Peek, Discard and Read belong to the loop's own thread (the event
// handlers); Write and Close may be called from any thread.
class LoopConn : public Inbound, public std::enable_shared_from_this<LoopConn> {
public:
    ~LoopConn() override;

    // Absent when the socket could not tell.
    const std::optional<NetAddr>& LocalAddr() const { return local_; }
    const std::optional<NetAddr>& RemoteAddr() const { return remote_; }

    Result<ByteView> Peek(size_t n) override { return in_.Peek(n); }
    Result<size_t> Discard(size_t n) override { return in_.Discard(n); }
    size_t InboundBuffered() const override { return in_.InboundBuffered(); }
    Result<size_t> Read(uint8_t* buf, size_t n) { return in_.Read(buf, n); }

    // From any thread. With nothing queued the bytes go to the socket at
    // once; what it does not take now is queued in order and sent by the
    // loop. A datagram connection answers its sender on the shared socket.
    Result<size_t> Write(const uint8_t* buf, size_t n);
    // Closes a stream on its loop, which then reports OnClose; returns at
    // once. A datagram connection never closes the shared socket: nothing.
    Status Close();

    bool IsDatagram() const { return datagram_; }
    bool Closed() const { return closedFlag_.load(); }
    // Which loop serves the connection.
    int LoopIndex() const;

private:
    friend struct Loop;
    template <class Conn>
    friend class asioserver::Acceptor;
    LoopConn(std::shared_ptr<Loop> loop, bool datagram);
    // The server core's: an accepted stream opens on its loop, and ends
    // when the engine stops.
    void Start();
    void Shut() { (void)Close(); }

    // Shared: a connection kept by its owner after the engine ended still
    // finds its loop (closed) and its sockets' io_context.
    std::shared_ptr<Loop> loop_;
    const bool datagram_;
    std::optional<NetAddr> local_;
    std::optional<NetAddr> remote_;
    InBuffer in_;
    struct Stream;
    std::unique_ptr<Stream> stream_;  // stream connections
    struct Peer;
    std::unique_ptr<Peer> peer_;  // datagram connections
    bool closed_ = false;  // the loop's own
    std::atomic<bool> closedFlag_{false};
};

using LoopConnPtr = std::shared_ptr<LoopConn>;

class EventHandler {
public:
    virtual ~EventHandler() = default;
    // Once, before any connection; Shutdown ends the engine at once.
    virtual Action OnBoot(Engine& eng) = 0;
    // Once, after every loop has ended.
    virtual void OnShutdown(Engine& eng) = 0;
    // A stream connection was accepted: bytes to send first and the action.
    virtual std::pair<Bytes, Action> OnOpen(const LoopConnPtr& c) = 0;
    // A stream connection ended (or a datagram connection was closed by an
    // action); err is absent for a close asked for here.
    virtual Action OnClose(const LoopConnPtr& c, const std::optional<Error>& err) = 0;
    // Bytes arrived: a stream's input grew, or one datagram came.
    virtual Action OnTraffic(const LoopConnPtr& c) = 0;
    // Ticking is not offered by this engine; never called.
    virtual std::pair<std::chrono::milliseconds, Action> OnTick() = 0;
};

struct Options {
    // One loop per NumEventLoop (0: the hardware threads); off: one loop.
    bool Multicore = false;
    int NumEventLoop = 0;
    // SO_REUSEPORT on the stream acceptors.
    bool ReusePort = false;
    // A stream whose unsent bytes pass this stops being read until they are
    // out, so a peer that does not read cannot grow our memory.
    size_t WriteHighWater = 4u << 20;
};

class Engine {
public:
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The bound address, "ip:port".
    const std::string& Addr() const;
    int Loops() const;
    // Asks every loop to close its connections and end; Run then joins the
    // loop threads and returns. Any thread, any number of times.
    void Stop();

    struct Impl;

private:
    friend Status Run(EventHandler& handler, const std::string& protoAddr, const Options& opts);
    explicit Engine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Binds "tcp://ip:port" or "udp://ip:port", calls OnBoot and serves on the
// loops until Stop; returns after OnShutdown. A bind failure returns at once
// without OnBoot.
Status Run(EventHandler& handler, const std::string& protoAddr, const Options& opts);

}  // namespace pellwin::qeloop
