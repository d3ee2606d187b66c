// The RTMP server of the live-streaming engine on Boost.Asio: one
// io_context run by a small pool of threads, a strand per connection. It
// binds only the address its owner gives, publishes and plays through the
// stream hub, and logs through the logger handed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "baselib/common/result.h"
#include "liveengine/hub/hub.h"
#include "liveengine/hub/sendqueue.h"

namespace pellwin::liveengine::rtmp {

struct ServerConfig {
    std::string Addr = "127.0.0.1:0";  // "ip:port"
    int Threads = 2;
    size_t QueueBytes = hub::kDefaultQueueBytes;  // per subscriber
    size_t MaxMessage = 8u << 20;
    std::chrono::milliseconds HandshakeTimeout{10000};
    std::chrono::milliseconds PublishIdle{10000};  // a publisher silent this long is closed
    std::chrono::milliseconds UpdateEvery{60000};  // OnUpdate
    std::string ServerId = "1";
};

class Server {
public:
    // A server with a hub of its own.
    Server(ServerConfig cfg, logs::QELogPtr log, hub::Hooks hooks, hub::Admission admission = nullptr);
    // A server on a hub that other servers and in-process publishers share;
    // its owner tells OnServerStart and OnUpdate.
    Server(ServerConfig cfg, std::shared_ptr<hub::Hub> shared);
    ~Server();  // Stop
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds, starts the threads and tells OnServerStart.
    Status Start();
    // Closes the listener and every connection and joins the threads.
    void Stop();
    uint16_t Port() const;
    hub::Hub& Hub();
    // Connections open now.
    size_t Connections() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace pellwin::liveengine::rtmp
