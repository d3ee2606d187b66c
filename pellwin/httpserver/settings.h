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
    std::chrono::milliseconds HeaderTimeout{60000};
    std::chrono::milliseconds IdleTimeout{60000};
    size_t HeaderBytes = 16384;
    size_t MaxConnections = 1024;
};

}  // namespace pellwin::httpserver
