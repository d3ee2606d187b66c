// One runner with every qerpc listener and the HTTP front end on 127.0.0.1:
// heartbeats, the test command, unregistered commands, HTTPS, the task
// limit, read time-outs and client certificates.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "httpserver/controller.h"
#include "httpserver/envelope.h"
#include "httpserver/http_client.h"
#include "runner_support.h"
#include "support/log_capture.h"
#include "support/test_pki.h"
#include "testsupport/wait.h"

namespace pellwin::rpcmultiserv {
namespace {

using namespace testing;
using ostrel::testsupport::waitUntil;
using testsupport::HttpClient;
using testsupport::LogCapture;
using testsupport::Pki;

class EnvelopeEcho : public httpserver::Controller {
public:
    void Post() override {
        Ctx->Resp.SetHeader("Content-Type", httpserver::kEnvelopeContentType);
        Ctx->Resp.Write(httpserver::ReplyEnvelope(httpserver::Reply{0, "", "\"" + Ctx->Req.Body + "\""}, true));
    }
};

uint16_t portOf(const std::string& uri) { return static_cast<uint16_t>(std::stoi(uri.substr(uri.rfind(':') + 1))); }

struct AllListeners : ::testing::Test {
    svc::LisConf tcp = Lis(Uri("tcp", FreePort()));
    svc::LisConf tls = Lis(Uri("tls", FreePort()));
    svc::LisConf udp = Lis(Uri("udp", FreePort(SOCK_DGRAM)));
    svc::LisConf http = Lis(Uri("http", FreePort()));
    svc::LisConf https = Lis(Uri("https", FreePort()));
    std::unique_ptr<Runner> r;

    void SetUp() override {
        tls.TlsCrt = https.TlsCrt = Pki().serverCert;
        tls.TlsKey = https.TlsKey = Pki().serverKey;
        svc::HTTPConf conf;
        conf.Runmode = "prod";
        conf.Copyrequestbody = true;
        r = std::make_unique<Runner>(std::vector<svc::LisConf>{tcp, tls, udp, http, https}, conf);
        r->ms->SetHttpRouterRegister([](httpserver::Server& s) {
            s.Routes().Add("/v3/useragent/Echo", httpserver::Make<EnvelopeEcho>());
        });
        auto st = r->ms->Start();
        ASSERT_TRUE(st.ok()) << st.error().text();
    }
};

TEST_F(AllListeners, EveryListenerAnswersOnItsHost) {
    for (const char* proto : {"tcp", "tls"}) {
        StreamClient c;
        ASSERT_TRUE(c.Connect(proto, portOf(std::string(proto) == "tcp" ? tcp.Uri : tls.Uri))) << c.error;
        EXPECT_TRUE(c.Heartbeat()) << proto;
        auto a = c.Call(kTestCmd, 1, std::string("over ") + proto);
        ASSERT_NE(a, nullptr) << proto;
        EXPECT_EQ(a->Code, 0u) << proto;
        EXPECT_EQ(RespText(*a), std::string("over ") + proto);
        auto u = c.Call(kUnregistered, 2, "nobody");
        ASSERT_NE(u, nullptr) << proto;
        EXPECT_EQ(u->Code, 1u) << proto;
        EXPECT_TRUE(u->Payload.empty()) << proto;
    }

    DatagramClient d;
    EXPECT_TRUE(d.Heartbeat(portOf(udp.Uri)));
    auto a = d.Call(portOf(udp.Uri), kTestCmd, 3, "over udp");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RespText(*a), "over udp");
    auto u = d.Call(portOf(udp.Uri), kUnregistered, 4, "nobody");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->Code, 1u);
    EXPECT_TRUE(u->Payload.empty());

    for (bool secure : {false, true}) {
        HttpClient h(portOf(secure ? https.Uri : http.Uri), secure);
        auto ans = h.Call("POST", "/v3/useragent/Echo", {{"Content-Type", "application/json"}}, "hello");
        EXPECT_EQ(ans.status, 200) << secure;
        EXPECT_EQ(ans.body, R"({"body":"hello","errorMsg":"","reqid":"","result":0})") << secure;
    }

    for (const auto& s : r->ms->TCPServers()) EXPECT_EQ(s->Addr().rfind("127.0.0.1:", 0), 0u) << s->Addr();
    for (const auto& s : r->ms->UDPServers()) EXPECT_EQ(s->ListenIP(), "127.0.0.1");
    EXPECT_EQ(r->ms->HTTPServer()->Conf().HTTPAddr, "127.0.0.1");
    EXPECT_EQ(r->ms->HTTPServer()->Conf().HTTPSAddr, "127.0.0.1");
}

// Junk on every listener ends only that connection.
TEST_F(AllListeners, JunkOnOneConnectionLeavesTheListenerServing) {
    const Bytes junk = {'Q', 'p', 0xff, 0xff, 0xff, 0x7f, 0x00, 0x13, 'G', 'E', 'T', ' ', '/', 0x00, 0x01};
    for (const std::string& uri : {tcp.Uri, tls.Uri, http.Uri, https.Uri}) {
        qerpc_peer::PeerClient raw;
        std::string error;
        ASSERT_TRUE(raw.Connect("tcp", portOf(uri), {}, error)) << error;
        ASSERT_TRUE(raw.SendRaw(junk));
        EXPECT_TRUE(raw.WaitEnd(std::chrono::seconds(60))) << uri;
    }
    DatagramClient d;
    ASSERT_TRUE(d.sock.SendTo(portOf(udp.Uri), std::string(junk.begin(), junk.end())));

    StreamClient c;
    ASSERT_TRUE(c.Connect("tls", portOf(tls.Uri))) << c.error;
    auto a = c.Call(kTestCmd, 1, "after junk");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RespText(*a), "after junk");
    auto u = d.Call(portOf(udp.Uri), kTestCmd, 2, "after junk");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(RespText(*u), "after junk");
    HttpClient h(portOf(http.Uri));
    EXPECT_EQ(h.Call("POST", "/v3/useragent/Echo", {}, "x").status, 200);
}

// Clients on every qerpc and HTTP listener at once.
TEST_F(AllListeners, ClientsOnEveryListenerAtOnce) {
    constexpr int kCalls = 20;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (const char* proto : {"tcp", "tls", "tcp", "tls"}) {
        const uint16_t port = portOf(std::string(proto) == "tcp" ? tcp.Uri : tls.Uri);
        clients.emplace_back([&, proto, port] {
            StreamClient c;
            if (!c.Connect(proto, port)) return;
            for (int i = 0; i < kCalls; ++i) {
                auto a = c.Call(kTestCmd, i + 1, "n" + std::to_string(i));
                if (a && RespText(*a) == "n" + std::to_string(i)) ++good;
            }
        });
    }
    for (int k = 0; k < 2; ++k)
        clients.emplace_back([&] {
            DatagramClient d;
            for (int i = 0; i < kCalls; ++i) {
                auto a = d.Call(portOf(udp.Uri), kTestCmd, i + 1, "u" + std::to_string(i));
                if (a && RespText(*a) == "u" + std::to_string(i)) ++good;
            }
        });
    for (bool secure : {false, true})
        clients.emplace_back([&, secure] {
            HttpClient h(portOf(secure ? https.Uri : http.Uri), secure);
            for (int i = 0; i < kCalls; ++i) {
                auto ans = h.Call("POST", "/v3/useragent/Echo", {}, "h" + std::to_string(i));
                if (ans.status == 200 && ans.body.find("\"h" + std::to_string(i) + "\"") != std::string::npos) ++good;
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(good.load(), 8 * kCalls);
}

TEST(RunnerRegistration, TheFirstCommandFindsItsHandler) {
    const uint16_t port = FreePort();
    Runner r({Lis(Uri("tcp", port))});
    std::thread starting([&] { EXPECT_TRUE(r.ms->Start().ok()); });
    StreamClient c;
    // Fire the moment the port accepts.
    ASSERT_TRUE(waitUntil([&] { return c.Connect("tcp", port); }, std::chrono::seconds(20)));
    auto a = c.Call(kTestCmd, 1, "first");
    starting.join();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Code, 0u);
    EXPECT_EQ(RespText(*a), "first");
}

TEST(RunnerTaskLimit, OverTheLimitEveryPacketIsDroppedWithALine) {
    LogCapture logs;
    const uint16_t port = FreePort();
    Runner r({Lis(Uri("tcp", port))});
    ASSERT_TRUE(r.ms->Start().ok());
    ASSERT_GE(r.ms->CurTk(), 1);
    r.ms->SetMaxTk(0);
    StreamClient c;
    ASSERT_TRUE(c.Connect("tcp", port)) << c.error;
    for (uint64_t seq = 1; seq <= 3; ++seq)
        ASSERT_TRUE(c.c.SendCmd({kTestCmd, seq, Encode(testsupport::MakeReq("dropped"))}, testsupport::RunKey()));
    ASSERT_TRUE(logs.WaitFor("MultiServ, Tasklet overlimit: ", std::chrono::seconds(10), 3, "error"));
    EXPECT_EQ(logs.Matching("MultiServ, Tasklet overlimit: ")[0].msg,
              "MultiServ, Tasklet overlimit: " + std::to_string(r.ms->CurTk()) + "(0).");
    EXPECT_EQ(r.ctl->reqs.load(), 0);
    // Back under the limit, a heartbeat is the first thing answered: nothing
    // of the dropped three was.
    r.ms->SetMaxTk(2000000);
    EXPECT_TRUE(c.Heartbeat());
}

TEST(RunnerReadTimeout, OnlyAPositiveValueReplacesTheTransportTimeout) {
    svc::LisConf cut = Lis(Uri("tcp", FreePort()));
    cut.ReadTimeout = 5;
    svc::LisConf kept = Lis(Uri("tcp", FreePort()));
    kept.ReadTimeout = 0;
    Runner r({cut, kept});
    ASSERT_TRUE(r.ms->Start().ok());
    EXPECT_EQ(r.ms->TCPServers()[0]->ReadTimeout, 5);
    EXPECT_EQ(r.ms->TCPServers()[1]->ReadTimeout, 180);
    StreamClient silentCut, silentKept;
    ASSERT_TRUE(silentCut.Connect("tcp", portOf(cut.Uri))) << silentCut.error;
    ASSERT_TRUE(silentKept.Connect("tcp", portOf(kept.Uri))) << silentKept.error;
    // A first request each: before it, the first request's time-out and not
    // the read time-out governs a connection.
    ASSERT_TRUE(silentCut.Heartbeat());
    ASSERT_TRUE(silentKept.Heartbeat());
    EXPECT_TRUE(silentCut.c.WaitEnd(std::chrono::seconds(30)));
    // The other listener's silent client outlived the cut one.
    EXPECT_TRUE(silentKept.Heartbeat());
}

TEST(RunnerClientPems, ATLSListenerTakesOnlySignedClients) {
    const auto& p = Pki();
    svc::LisConf tls = Lis(Uri("tls", FreePort()));
    tls.TlsCrt = p.serverCert;
    tls.TlsKey = p.serverKey;
    tls.ClientPems = {p.caCert};
    Runner r({tls});
    ASSERT_TRUE(r.ms->Start().ok());
    struct Row {
        const char* name;
        qerpc_peer::TlsFiles files;
        bool served;
    } const rows[] = {
        {"no certificate", {"", "", p.caCert}, false},
        {"foreign certificate", {p.foreignClientCert, p.foreignClientKey, p.caCert}, false},
        {"signed certificate", {p.clientCert, p.clientKey, p.caCert}, true},
    };
    for (const auto& row : rows) {
        StreamClient c;
        const bool served = c.Connect("tls", portOf(tls.Uri), row.files) && c.Heartbeat();
        EXPECT_EQ(served, row.served) << row.name;
    }

    svc::LisConf badPem = tls;
    badPem.Uri = Uri("tls", FreePort());
    badPem.ClientPems = {p.notPem};
    Runner bad({badPem});
    auto st = bad.ms->Start();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "runServer(" + badPem.Uri + "), error: qerpc.GetTLSConfigAdv(), "
                                 "clientCertPool.AppendCertsFromPEM(), failed to parse root certificate");
}

}  // namespace
}  // namespace pellwin::rpcmultiserv
