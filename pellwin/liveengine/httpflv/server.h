// The HTTP-FLV and HTTPS-FLV server of the live-streaming engine on
// Boost.Beast (TLS 1.2 or later through Asio's OpenSSL layer): GET or HEAD
// "/live/<name>.flv" answers 200 with an FLV stream of the hub's stream
// <name> under the hub's viewer rules, until either side closes. Unknown
// names and paths are 404, other methods 405. Headers are bounded in size
// and count and must arrive within the header time-out; a viewer that does
// not read is dropped when its queue is full. No CORS header unless the
// request's Origin is on the configured list.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "liveengine/httpflv/request.h"
#include "liveengine/hub/hub.h"
#include "liveengine/hub/sendqueue.h"

namespace pellwin::liveengine::httpflv {

struct ServerConfig {
    std::string Addr = "127.0.0.1:0";
    bool Tls = false;
    std::string CertFile;  // certificate chain, PEM
    std::string KeyFile;
    std::vector<std::string> AllowOrigins;
    int Threads = 2;
    size_t QueueBytes = hub::kDefaultQueueBytes;  // per viewer
    std::chrono::milliseconds HeaderTimeout{10000};
    RequestLimits Limits;
};

class Server {
public:
    Server(ServerConfig cfg, std::shared_ptr<hub::Hub> hub);
    ~Server();  // Stop
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Loads the certificate and key (TLS), binds and starts the threads.
    Status Start();
    // Closes the listener and every connection and joins the threads.
    void Stop();
    uint16_t Port() const;
    size_t Connections() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace pellwin::liveengine::httpflv
