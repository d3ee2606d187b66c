// An RPC TCP server serving on its own thread for one test; stopped and
// joined at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "qerpc/rpctcpserver.h"

namespace pellwin::qerpc::testing {

struct ServerRun {
    std::unique_ptr<RPCTCPServer> srv;
    std::thread serving;

    // Makes the server, lets `setup` set its fields, then serves.
    ServerRun(const std::string& url, qetcp::TLSServerConfig tls, const std::function<void(RPCTCPServer&)>& setup) {
        auto s = NewRPCTCPServer(url, std::move(tls));
        EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().text());
        if (!s.ok()) return;
        srv = std::move(s).value();
        if (setup) setup(*srv);
        serving = std::thread([this] { (void)srv->Serve(); });
    }
    ~ServerRun() {
        if (srv) srv->Stop();
        if (serving.joinable()) serving.join();
    }
    uint16_t Port() const {
        auto a = srv->Addr();
        return static_cast<uint16_t>(std::stoi(a.substr(a.rfind(':') + 1)));
    }
    std::string URL(const char* scheme = "tcp") const { return std::string(scheme) + "://" + srv->Addr(); }
};

}  // namespace pellwin::qerpc::testing
