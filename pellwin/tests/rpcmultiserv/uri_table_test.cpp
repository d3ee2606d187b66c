// What each listener entry opens, and the start-up errors of bad entries.
#include <gtest/gtest.h>

#include "httpserver/controller.h"
#include "runner_support.h"
#include "support/log_capture.h"
#include "support/test_pki.h"

namespace pellwin::rpcmultiserv {
namespace {

using namespace testing;
using testsupport::LogCapture;
using testsupport::Pki;

TEST(RunnerUri, BadEntriesFailStartWithTheirText) {
    const std::string ws = Uri("ws", FreePort());
    const std::string tls = Uri("tls", FreePort());
    struct Row {
        std::string uri;
        std::string error;
    } const rows[] = {
        {"tcp://0.0.0.0", "runServer(tcp://0.0.0.0), error: URI: tcp://0.0.0.0, not set port, format err"},
        {"tcp://127.0.0.1:0", "runServer(tcp://127.0.0.1:0), error: URI: tcp://127.0.0.1:0, not set port, format err"},
        {"udp://127.0.0.1:", "runServer(udp://127.0.0.1:), error: URI: udp://127.0.0.1:, not set port, format err"},
        {"tcp://127.0.0.1:70000",
         "runServer(tcp://127.0.0.1:70000), error: URI: tcp://127.0.0.1:70000, not set port, format err"},
        {ws, "runServer(" + ws + "), error: 不支持的监听协议: [ws]"},
        {"127.0.0.1:80", "runServer(127.0.0.1:80), error: url.ParseRequestURI({127.0.0.1:80 0   0 false false []}), "
                         "parse \"127.0.0.1:80\": invalid URI for request"},
        {"tcp://[::1:80", "runServer(tcp://[::1:80), error: url.ParseRequestURI({tcp://[::1:80 0   0 false false []}), "
                          "parse \"tcp://[::1:80\": missing ']' in host"},
        {tls, "runServer(" + tls + "), error: qerpc.NewRPCTCPServer(), error: tls: neither Certificates, "
              "GetCertificate, nor GetConfigForClient set in Config"},
    };
    for (const auto& row : rows) {
        Runner r({Lis(row.uri)});
        auto st = r.ms->Start();
        ASSERT_FALSE(st.ok()) << row.uri;
        EXPECT_EQ(st.error().text(), row.error) << row.uri;
    }
}

TEST(RunnerUri, RpcSchemesNeedTheRegistryAndItsRegistrar) {
    for (bool withRegistry : {false, true}) {
        const std::string uri = Uri("tcp", FreePort());
        auto ms = NewMultiServ({Lis(uri)}, {}, {});
        if (withRegistry) ms->SetQerpcService(std::make_shared<qerpc::Service>());
        auto st = ms->Start();
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().text(), "runServer(" + uri + "), error: not call: SetQErpcServiceRegister, SetQerpcService");
    }
}

TEST(RunnerUri, SchemesOpenTheirServers) {
    LogCapture logs;
    svc::LisConf upper = Lis("TCP://127.0.0.1:" + std::to_string(FreePort()));
    svc::LisConf tlsLoop = Lis(Uri("tls", FreePort()));
    tlsLoop.TlsCrt = Pki().serverCert;
    tlsLoop.TlsKey = Pki().serverKey;
    tlsLoop.LoopEnable = true;
    svc::LisConf tcpLoop = Lis(Uri("tcp", FreePort()));
    tcpLoop.LoopEnable = true;
    svc::LisConf udpLoop = Lis(Uri("udp", FreePort(SOCK_DGRAM)));
    udpLoop.LoopEnable = true;
    svc::LisConf grpc = Lis(Uri("grpc", FreePort()));
    Runner r({upper, tlsLoop, tcpLoop, udpLoop, grpc});
    ASSERT_NE(r.ms->Wheel(), nullptr);
    auto st = r.ms->Start();
    ASSERT_TRUE(st.ok()) << st.error().text();
    ASSERT_EQ(r.ms->TCPServers().size(), 2u);
    EXPECT_EQ(r.ms->TCPServers()[0]->URL().Scheme, "tcp");
    EXPECT_EQ(r.ms->TCPServers()[1]->URL().Scheme, "tls");
    EXPECT_EQ(r.ms->LoopServers().size(), 2u);
    EXPECT_TRUE(r.ms->GrpcServers().empty());
    EXPECT_TRUE(r.ms->UDPServers().empty());
    for (const auto& l : {upper, tlsLoop, tcpLoop, udpLoop, grpc})
        EXPECT_TRUE(logs.Has("RunServer, Listen: " + l.Uri + ", OK.", "info")) << l.Uri;
    EXPECT_EQ(logs.Count("Listen NewRPCLoopServer: "), 1);

    StreamClient c;
    ASSERT_TRUE(c.Connect("tcp", static_cast<uint16_t>(std::stoi(upper.Uri.substr(upper.Uri.rfind(':') + 1))))) << c.error;
    EXPECT_TRUE(c.Heartbeat());
}

TEST(RunnerUri, NoWheelWithoutTheEventLoop) {
    Runner r({Lis(Uri("tcp", FreePort()))});
    EXPECT_EQ(r.ms->Wheel(), nullptr);
}

TEST(RunnerUri, TheFailingSecondEntryLeavesTheFirstServing) {
    const uint16_t port = FreePort();
    const std::string bad = "ws://127.0.0.1:1";
    Runner r({Lis(Uri("tcp", port)), Lis(bad), Lis(Uri("udp", FreePort(SOCK_DGRAM)))});
    auto st = r.ms->Start();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "runServer(" + bad + "), error: 不支持的监听协议: [ws]");
    EXPECT_TRUE(r.ms->UDPServers().empty());
    StreamClient c;
    ASSERT_TRUE(c.Connect("tcp", port)) << c.error;
    auto a = c.Call(kTestCmd, 1, "still here");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RespText(*a), "still here");
}

class Ping : public httpserver::Controller {
public:
    void Get() override { Ctx->Resp.Write("pong"); }
};

TEST(RunnerUri, HttpEntriesSetTheFrontEnd) {
    struct Row {
        const char* name;
        std::vector<std::string> schemes;
        std::string runmode;
        bool serves;
    } const rows[] = {
        {"two http entries", {"http", "http"}, "dev", true},
        {"http and https", {"http", "https"}, "prod", true},
        {"empty run mode", {"http"}, "", false},
    };
    for (const auto& row : rows) {
        std::vector<svc::LisConf> listen;
        std::vector<uint16_t> ports;
        for (const auto& s : row.schemes) {
            ports.push_back(FreePort());
            listen.push_back(Lis(Uri(s, ports.back())));
            listen.back().TlsCrt = Pki().serverCert;
            listen.back().TlsKey = Pki().serverKey;
        }
        svc::HTTPConf http;
        http.Runmode = row.runmode;
        Runner r(listen, http);
        int registrarCalls = 0;
        r.ms->SetHttpRouterRegister([&](httpserver::Server& s) {
            ++registrarCalls;
            s.Routes().Add("/ping", httpserver::Make<Ping>());
        });
        auto st = r.ms->Start();
        ASSERT_TRUE(st.ok()) << row.name << ": " << st.error().text();
        EXPECT_EQ(registrarCalls, row.serves ? 1 : 0) << row.name;
        if (!row.serves) {
            EXPECT_EQ(r.ms->HTTPServer(), nullptr) << row.name;
            continue;
        }
        ASSERT_NE(r.ms->HTTPServer(), nullptr) << row.name;
        const auto& conf = r.ms->HTTPConfNow();
        if (row.schemes[1] == "http") {
            EXPECT_EQ(conf.HttpPort, ports[1]) << row.name;
            EXPECT_EQ(r.ms->HTTPServer()->HTTPPort(), ports[1]) << row.name;
        } else {
            EXPECT_TRUE(conf.Http && conf.Https) << row.name;
            EXPECT_EQ(r.ms->HTTPServer()->HTTPPort(), ports[0]) << row.name;
            EXPECT_EQ(r.ms->HTTPServer()->HTTPSPort(), ports[1]) << row.name;
            EXPECT_EQ(conf.HttpsCertfile, Pki().serverCert) << row.name;
        }
    }
}

}  // namespace
}  // namespace pellwin::rpcmultiserv
