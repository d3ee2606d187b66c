// The HTTP server framework's settings: one record per server, written
// before it starts and only read afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace pellwin::httpserver {

struct Settings {
    std::string AppName = "pellwin";
    std::string ServerName = "pellwin";  // the "Server" header, sent only in run mode "dev"
    std::string RunMode = "prod";
    bool CopyRequestBody = false;        // bodies of methods other than GET and HEAD reach the controllers
    uint64_t MaxMemory = 64ULL << 20;    // a larger declared or chunked body: 413, unread
    bool EnableErrorsShow = true;
    bool AutoRender = false;
    bool EnableHTTP = true;
    std::string HTTPAddr = "127.0.0.1";
    int HTTPPort = 8080;  // 0 here: any free port (tests)
    bool EnableHTTPS = false;
    std::string HTTPSAddr = "127.0.0.1";
    int HTTPSPort = 10443;
    std::string HTTPSCertFile, HTTPSKeyFile;
    std::string ViewsPath = "views";
    bool EnableFcgi = false, FcgiStdio = false;  // not served here
    // From the accept (or the previous answer) to the whole head of the next
    // request, the TLS handshake included: an idle or half-sent connection
    // is cut after it.
    std::chrono::milliseconds HeaderTimeout{5000};
    std::chrono::milliseconds BodyTimeout{60000};  // from the whole head to the whole body
    std::chrono::milliseconds IdleTimeout{60000};  // one answer's write
    size_t HeaderBytes = 16384;
    // Open connections per listener. A connection over the budget takes the
    // place of the oldest one still waiting for a whole request; with none
    // waiting, it is refused. Each open connection holds a thread.
    size_t MaxConnections = 256;
};

}  // namespace pellwin::httpserver
