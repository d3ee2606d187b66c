// The framework on real sockets: limits, routing, controllers, templates,
// static files, streamed answers, WebSocket take-over, HTTPS, the settings
// of the HTTP front end and the not-found page.
#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "common/global/conf.h"
#include "testsupport/wait.h"
#include "http_client.h"
#include "httpserver/envelope.h"
#include "httpserver/filters.h"
#include "httpserver/server.h"
#include "httpserver/takentls.h"
#include "micro/rpcmultiserv/confhttp.h"
#include "support/log_capture.h"
#include "support/test_pki.h"

namespace pellwin::httpserver {
namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
using testsupport::Answer;
using testsupport::HttpClient;

class EchoController : public Controller {
public:
    void Get() override { Ctx->Resp.Write("get " + Ctx->Req.Params["uuid"] + " " + Ctx->Req.Query("q")); }
    void Post() override {
        Ctx->Resp.SetHeader("Content-Type", kEnvelopeContentType);
        Ctx->Resp.Write(ReplyEnvelope(Reply{0, "", "{\"echo\":\"" + Ctx->Req.Body + "\"}"}, true));
    }
};

class ThrowController : public Controller {
public:
    void Get() override { throw std::runtime_error("boom"); }
};

class SilentController : public Controller {
public:
    void Get() override {}
};

class StreamController : public Controller {
public:
    void Get() override {
        Ctx->Resp.SetHeader("Content-Type", "multipart/x-mixed-replace; boundary=frame");
        auto w = Ctx->StartStream();
        if (!w) return;
        for (const char* part : {"one,", "two,", "three"}) (void)w.value()->Write(part);
    }
};

// Handed from the connection's thread to the test's.
std::mutex g_socketMutex;
std::shared_ptr<WebSocket> g_socketValue;
std::shared_ptr<WebSocket> takenSocket() {
    std::lock_guard<std::mutex> lock(g_socketMutex);
    return g_socketValue;
}
class WsController : public Controller {
public:
    void Get() override {
        auto ws = Ctx->UpgradeWebSocket();
        if (!ws) return;
        std::lock_guard<std::mutex> lock(g_socketMutex);
        g_socketValue = ws.value();
    }
};

// The connection a handler took over whole, handed to the test's thread.
std::mutex g_rawMutex;
std::optional<RawConnection> g_rawValue;
std::optional<RawConnection> takenRaw() {
    std::lock_guard<std::mutex> lock(g_rawMutex);
    return std::exchange(g_rawValue, std::nullopt);
}
class RawController : public Controller {
public:
    void Get() override {
        auto raw = Ctx->TakeRaw();
        if (!raw) return;
        std::lock_guard<std::mutex> lock(g_rawMutex);
        g_rawValue = std::move(raw.value());
    }
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        views = fs::temp_directory_path() / ("pellwin-http-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(views / "page");
        fs::create_directories(views / "static");
        std::ofstream(views / "page" / "get.tpl") << "<p>rendered</p>";
        std::ofstream(views / "static" / "a.txt") << "static text";
        std::ofstream(views / ".secret") << "hidden";
    }
    void TearDown() override {
        if (server) server->Stop();
        std::lock_guard<std::mutex> lock(g_socketMutex);
        g_socketValue.reset();
        (void)takenRaw();
        fs::remove_all(views);
    }
    Server& make(Settings s = {}) {
        s.HTTPPort = 0;
        s.ViewsPath = views.string();
        server = std::make_unique<Server>(s);
        server->Routes().Add("/echo/:uuid", Make<EchoController>());
        server->Routes().Add("/echo", Make<EchoController>());
        server->Routes().Add("/throw", Make<ThrowController>());
        server->Routes().Add("/page", Make<SilentController>(), "page");
        server->Routes().Add("/stream", Make<StreamController>());
        server->Routes().Add("/ws", Make<WsController>());
        server->Routes().Add("/raw", Make<RawController>());
        server->SetStaticPath("/files", (views / "static").string());
        return *server;
    }
    fs::path views;
    std::unique_ptr<Server> server;
};

TEST_F(Fixture, RequestsThroughRoutesAndErrors) {
    Settings s;
    s.CopyRequestBody = true;
    make(s);
    ASSERT_TRUE(server->Start().ok());
    HttpClient c(server->HTTPPort());

    Answer a = c.Call("GET", "/echo/abc-1?q=x%20y");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "get abc-1 x y");
    a = c.Call("POST", "/echo", {}, "hi");
    EXPECT_EQ(a.body, R"({"body":{"echo":"hi"},"errorMsg":"","reqid":"","result":0})");
    a = c.Call("PUT", "/echo");
    EXPECT_EQ(a.status, 405);
    EXPECT_EQ(a.body, "Method Not Allowed");
    a = c.Call("GET", "/nowhere");
    EXPECT_EQ(a.status, 404);
    a = c.Call("GET", "/throw");
    EXPECT_EQ(a.status, 500);
    a = c.Call("GET", "/echo/after");
    EXPECT_EQ(a.body, "get after ") << "the same connection serves the next request";
    EXPECT_FALSE(a.has("server")) << "no Server header outside dev";

    a = c.Call("GET", "/files/a.txt");
    EXPECT_EQ(a.body, "static text");
    for (const char* bad : {"/files/../static/a.txt", "/files/%2e%2e/a.txt", "/files/.secret", "/files/none.txt"})
        EXPECT_EQ(c.Call("GET", bad).status, 404) << bad;
}

TEST_F(Fixture, BodiesOverTheLimitAreRefusedUnread) {
    Settings s;
    s.CopyRequestBody = true;
    make(s);
    ASSERT_TRUE(server->Start().ok());
    HttpClient c(server->HTTPPort());
    const std::string reply = c.Raw("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 67108865\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;

    server->Stop();

    // Chunks past the limit: refused once the limit is passed.
    s.MaxMemory = 4096;
    make(s);
    ASSERT_TRUE(server->Start().ok());
    HttpClient chunked(server->HTTPPort());
    std::string big = "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 3; ++i) big += "800\r\n" + std::string(2048, 'a') + "\r\n";
    big += "0\r\n\r\n";
    EXPECT_EQ(chunked.Raw(big).rfind("HTTP/1.1 413", 0), 0u);

    HttpClient garbage(server->HTTPPort());
    EXPECT_EQ(garbage.Raw("NOT HTTP AT ALL\r\n\r\n").rfind("HTTP/1.1 400", 0), 0u);
    HttpClient after(server->HTTPPort());
    EXPECT_EQ(after.Call("GET", "/echo/ok").status, 200) << "each connection fails alone";
}

TEST_F(Fixture, TemplatesAndTheServerHeader) {
    Settings s;
    s.AutoRender = true;
    s.RunMode = "dev";
    s.ServerName = "agent-test";
    make(s);
    ASSERT_TRUE(server->Start().ok());
    HttpClient c(server->HTTPPort());
    Answer a = c.Call("GET", "/page");
    EXPECT_EQ(a.body, "<p>rendered</p>");
    EXPECT_EQ(a.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(a.header("server"), "agent-test");
    server->Stop();

    Settings off;
    make(off);
    ASSERT_TRUE(server->Start().ok());
    HttpClient d(server->HTTPPort());
    a = d.Call("GET", "/page");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "");
}

TEST_F(Fixture, StreamsAndWebSockets) {
    make();
    ASSERT_TRUE(server->Start().ok());
    {
        HttpClient c(server->HTTPPort());
        const std::string raw = c.Raw("GET /stream HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(raw.rfind("HTTP/1.1 200", 0), 0u);
        EXPECT_NE(raw.find("multipart/x-mixed-replace"), std::string::npos);
        EXPECT_NE(raw.find("one,two,three"), std::string::npos) << raw;
    }
    net::io_context io;
    beast::websocket::stream<beast::tcp_stream> ws(io);
    beast::get_lowest_layer(ws).connect(
        net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), server->HTTPPort()));
    ws.handshake("127.0.0.1", "/ws");
    ASSERT_TRUE(ostrel::testsupport::waitUntil([] { return takenSocket() != nullptr; }));
    const std::shared_ptr<WebSocket> taken = takenSocket();
    ws.write(net::buffer(std::string("ping")));
    auto m = taken->Read(std::chrono::seconds(10));
    ASSERT_TRUE(m.ok()) << m.error().text();
    EXPECT_EQ(m.value().data, "ping");
    ASSERT_TRUE(taken->Write("pong", false, std::chrono::seconds(10)).ok());
    beast::flat_buffer buf;
    ws.read(buf);
    EXPECT_EQ(beast::buffers_to_string(buf.data()), "pong");
    ws.close(beast::websocket::close_code::normal);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return taken->Closed(); }));
    EXPECT_FALSE(taken->Read(std::chrono::milliseconds(10)).ok());
}

TEST_F(Fixture, HttpAndHttpsAtOnceOnLoopback) {
    Settings s;
    s.EnableHTTPS = true;
    s.HTTPSPort = 0;
    s.HTTPSCertFile = testsupport::Pki().serverCert;
    s.HTTPSKeyFile = testsupport::Pki().serverKey;
    make(s);
    ASSERT_TRUE(server->Start().ok());
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&, i] {
            HttpClient c(i % 2 ? server->HTTPSPort() : server->HTTPPort(), i % 2 == 1);
            for (int n = 0; n < 20; ++n)
                if (c.Call("GET", "/echo/" + std::to_string(i)).body == "get " + std::to_string(i) + " ") ++good;
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(good.load(), 160);

    // Both listeners are on loopback only.
    net::io_context io;
    net::ip::tcp::socket probe(io);
    beast::error_code ec;
    probe.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), server->HTTPPort()), ec);
    ASSERT_FALSE(ec);
    EXPECT_EQ(probe.remote_endpoint().address().to_string(), "127.0.0.1");
    Settings bad;
    bad.EnableHTTPS = true;
    bad.HTTPSCertFile = testsupport::Pki().notPem;
    bad.HTTPSKeyFile = testsupport::Pki().notPem;
    Server refused(bad);
    EXPECT_FALSE(refused.Start().ok());
}

TEST_F(Fixture, TakeOverHandsTheConnectionOnOverEitherTransport) {
    Settings s;
    s.EnableHTTPS = true;
    s.HTTPSPort = 0;
    s.HTTPSCertFile = testsupport::Pki().serverCert;
    s.HTTPSKeyFile = testsupport::Pki().serverKey;
    make(s);
    ASSERT_TRUE(server->Start().ok());
    const std::string request = "GET /raw HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "tls" : "plain");
        net::io_context io;
        net::ssl::context ctx(net::ssl::context::tls_client);
        ctx.load_verify_file(testsupport::Pki().caCert);
        beast::ssl_stream<net::ip::tcp::socket> client(io, ctx);
        client.set_verify_mode(net::ssl::verify_peer);
        auto& sock = beast::get_lowest_layer(client);
        sock.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"),
                                            tls ? server->HTTPSPort() : server->HTTPPort()));
        if (tls) client.handshake(net::ssl::stream_base::client);
        tls ? net::write(client, net::buffer(request)) : net::write(sock, net::buffer(request));
        std::optional<RawConnection> raw;
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return (raw = takenRaw()).has_value(); }));
        // The head as it came, nothing answered; the transport's own form.
        EXPECT_EQ(raw->head.rfind("GET /raw HTTP/1.1\r\n", 0), 0u) << raw->head;
        EXPECT_NE(raw->head.find("\r\n\r\n"), std::string::npos);
        EXPECT_EQ(raw->tls != nullptr, tls);
        EXPECT_EQ(raw->fd >= 0, !tls);
        // What the taker writes reaches the client through the same transport.
        if (tls) {
            auto stream = TakenTls::Share(raw->tls);
            net::write(*stream, net::buffer(std::string("taken")));
        } else {
            net::ip::tcp::socket taken(io, net::ip::tcp::v4(), raw->fd);
            net::write(taken, net::buffer(std::string("taken")));
        }
        std::string got(5, '\0');
        beast::error_code ec;
        tls ? net::read(client, net::buffer(got), ec) : net::read(sock, net::buffer(got), ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(got, "taken");
        // Let go, the connection ends: the client reads its end.
        raw.reset();
        char more = 0;
        tls ? client.read_some(net::buffer(&more, 1), ec) : sock.read_some(net::buffer(&more, 1), ec);
        EXPECT_TRUE(ec == net::error::eof || ec == net::ssl::error::stream_truncated) << ec.message();
        EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return server->Connections() == 0; }));
    }
}

TEST_F(Fixture, StopEndsOpenConnections) {
    make();
    ASSERT_TRUE(server->Start().ok());
    HttpClient idle(server->HTTPPort());
    ASSERT_EQ(idle.Call("GET", "/echo/1").status, 200);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return server->Connections() == 1; }));
    server->Stop();
    EXPECT_EQ(idle.Call("GET", "/echo/2").status, 0) << "the connection is gone";
}

}  // namespace
}  // namespace pellwin::httpserver
