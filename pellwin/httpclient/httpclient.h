// The agent's outgoing HTTP(S) client: one exchange per call on a fresh
// connection, no retries. https verifies the peer against the system store
// (and a configured CA file) and the host name; plain http is only allowed
// to a loopback address. Bodies are streamed both ways.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baselib/common/io.h"
#include "baselib/common/result.h"

namespace pellwin::httpclient {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Timeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::milliseconds readWrite{60000};  // each read or write of the exchange
    std::chrono::milliseconds header{60000};     // from the request sent to the response header read
    std::chrono::milliseconds whole{0};          // the whole exchange; 0 = no limit
};

struct Options {
    Timeouts timeouts;
    std::string caFile;  // trusted beside the system store; empty = the system store only
    // host -> "address:port": where to connect for a host name, which still
    // goes into Host and SNI. An entry "*.example" covers every sub-host.
    std::map<std::string, std::string> resolve;
};

struct Url {
    std::string scheme;  // "http" or "https"
    std::string host;
    uint16_t port = 0;
    std::string target;  // path and query, at least "/"
};
Result<Url> ParseUrl(std::string_view url);

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    Reader* bodyReader = nullptr;  // when set, bodySize bytes from it instead of `body`
    uint64_t bodySize = 0;
};

struct Response {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;                            // the body, when no sink took it
    uint64_t bodyBytes = 0;                      // body bytes received
    std::string Header(const std::string& lowerName) const;
};

// Takes the body as it arrives; an error ends the exchange with it.
using BodySink = std::function<Status(const char* data, size_t n)>;
// Chooses, once the header is in, where the body goes; an empty sink keeps
// it in Response::body (up to the body limit).
using SinkChooser = std::function<BodySink(const Response& head)>;

// Loads the trust store that clients with this CA file share (the system
// store and the file) ahead of the first request, which otherwise pays for
// it: the system store alone takes a tenth of a second, seconds on a busy
// machine. A request that comes meanwhile waits for this one load.
void PrepareTrust(const std::string& caFile);

class Client {
public:
    explicit Client(Options options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const Options& options() const { return options_; }

    Result<Response> Do(const Request& req, const SinkChooser& chooser = {}, size_t bodyLimit = 4u << 20);

    struct Tls;

private:
    Options options_;
    std::shared_ptr<Tls> tls_;
};

}  // namespace pellwin::httpclient
