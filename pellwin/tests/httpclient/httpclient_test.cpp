// The outgoing HTTP client against the shared fake HTTP server: trust and
// host checks, the loopback rule for plain http, streamed bodies, limits.
#include "httpclient/httpclient.h"

#include <gtest/gtest.h>

#include <atomic>

#include "fake_http/http_server.h"
#include "support/test_pki.h"

namespace pellwin::httpclient {
namespace {

// The TLS side of the fake server, from the test PKI's storage certificate and the key that
// belongs to it. The client accepts it only if it trusts the test CA and asks for a host the
// certificate covers.
std::shared_ptr<boost::asio::ssl::context> serverTls() {
    auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    ctx->use_certificate_chain_file(testsupport::Pki().storageCert);
    ctx->use_private_key_file(testsupport::Pki().storageKey, boost::asio::ssl::context::pem);
    return ctx;
}

class HttpClientTest : public ::testing::Test {
protected:
    // Starts the fake server and records what reaches it. "/big" is answered with 300000 bytes,
    // any other target with its own text after "echo:", so a test can see which target arrived.
    void startServer(bool tls) {
        fake_http::Server::Options o;
        if (tls) o.tls = serverTls();
        o.answer = [this](int, const fake_http::Request& req) {
            ++requests;
            lastHost = std::string(req[boost::beast::http::field::host]);
            lastBody = req.body();
            fake_http::Answer a;
            a.body = req.target() == "/big" ? std::string(300000, 'b') : "echo:" + std::string(req.target());
            return a;
        };
        ASSERT_TRUE(server.start(o));
    }
    // Options that trust the test CA and lead the test names to the local server. Call it after
    // startServer, since the port is copied into the table here.
    Options trusting() const {
        Options o;
        o.caFile = testsupport::Pki().caCert;
        // The table changes where the client connects, not what it asks for: bkt.oss.test goes to
        // the loopback port, yet the Host header still carries bkt.oss.test.
        o.resolve = {{"*.oss.test", "127.0.0.1:" + std::to_string(server.port())},
                     {"wrong.test", "127.0.0.1:" + std::to_string(server.port())}};
        return o;
    }

    fake_http::Server server;
    // Raised inside the answer handler, so it stays at 0 when the client gives up before a request
    // gets through.
    std::atomic<int> requests{0};
    std::string lastHost, lastBody;
};

// The URL names no port, so without the table the client would go to 443. The echoed target shows
// that the query is sent along with the path.
TEST_F(HttpClientTest, HttpsWithTheTestCaAndResolveTable) {
    startServer(true);
    Client c(trusting());
    Request r;
    r.url = "https://bkt.oss.test/a?b=c";
    auto res = c.Do(r);
    ASSERT_TRUE(res.ok()) << res.error().text();
    EXPECT_EQ(res.value().status, 200);
    EXPECT_EQ(res.value().body, "echo:/a?b=c");
    EXPECT_EQ(lastHost, "bkt.oss.test");
}

// Three ways to fail before a request is sent: no trust in the CA, a name the certificate doesn't
// cover, and a CA file that doesn't exist.
TEST_F(HttpClientTest, UnknownCaAndWrongHostAreRefused) {
    startServer(true);
    Options noCa = trusting();
    // Only the CA is taken away. The table stays, so the client still reaches the server and fails
    // in the handshake rather than at connecting.
    noCa.caFile.clear();
    Request r;
    r.url = "https://bkt.oss.test/";
    auto res = Client(noCa).Do(r);
    ASSERT_FALSE(res.ok());
    EXPECT_NE(res.error().text().find("TLS handshake"), std::string::npos) << res.error().text();

    // Same server and same trusted CA as in the successful test, so the host name is the one thing
    // that can break this handshake.
    r.url = "https://wrong.test/";
    res = Client(trusting()).Do(r);
    ASSERT_FALSE(res.ok());
    EXPECT_NE(res.error().text().find("TLS handshake"), std::string::npos) << res.error().text();

    Options missing = trusting();
    missing.caFile = testsupport::Pki().dir + "/no-such-ca.pem";
    r.url = "https://bkt.oss.test/";
    EXPECT_FALSE(Client(missing).Do(r).ok());
    // None of the three attempts reached the answer handler, so no request was handed over on a
    // connection that failed its checks.
    EXPECT_EQ(requests.load(), 0);
}

TEST_F(HttpClientTest, PlainHttpOnlyToLoopback) {
    startServer(false);
    Options o;
    o.resolve = {{"far.test", "192.0.2.1:80"}, {"near.test", "127.0.0.1:" + std::to_string(server.port())}};
    Client c(o);
    Request r;
    r.url = "http://far.test/";
    auto res = c.Do(r);
    ASSERT_FALSE(res.ok());
    EXPECT_NE(res.error().text().find("plain http refused"), std::string::npos) << res.error().text();
    r.url = "http://192.0.2.1:8/";
    res = c.Do(r);
    ASSERT_FALSE(res.ok());
    EXPECT_NE(res.error().text().find("plain http refused"), std::string::npos);
    r.url = "http://near.test/ok";
    res = c.Do(r);
    ASSERT_TRUE(res.ok()) << res.error().text();
    EXPECT_EQ(res.value().body, "echo:/ok");
    EXPECT_EQ(requests.load(), 1);
}

// Three exchanges with "/big": a streamed upload with a streamed answer, an answer over the memory
// limit, and a sink that fails.
TEST_F(HttpClientTest, BodiesStreamBothWays) {
    startServer(false);
    Client c;
    std::string payload(200000, 'p');
    BytesReader reader(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    Request r;
    r.method = "PUT";
    r.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/big";
    // The request holds a bare pointer to the reader, so reader and payload have to outlive the
    // call to Do.
    r.bodyReader = &reader;
    r.bodySize = payload.size();
    size_t chunks = 0, bytes = 0;
    // The callback gets the head first and returns the sink for the body, so the status is known
    // before the first byte arrives.
    auto res = c.Do(r, [&](const Response& head) -> BodySink {
        EXPECT_EQ(head.status, 200);
        return [&](const char*, size_t n) {
            ++chunks;
            bytes += n;
            return Ok();
        };
    });
    ASSERT_TRUE(res.ok()) << res.error().text();
    EXPECT_EQ(lastBody, payload);
    EXPECT_EQ(bytes, 300000u);
    // More than one chunk shows that the 300000 bytes were passed on as they came. The result's
    // own body stays empty, since the sink took them.
    EXPECT_GT(chunks, 1u);
    EXPECT_TRUE(res.value().body.empty());

    // Kept in memory only up to the limit.
    r.bodyReader = nullptr;
    r.method = "GET";
    // The empty callback means there is no sink, so the body would be gathered in memory; 300000
    // bytes are over the limit of 1000 and the call fails instead of cutting the body short.
    res = c.Do(r, {}, 1000);
    ASSERT_FALSE(res.ok());
    EXPECT_NE(res.error().text().find("larger than 1000"), std::string::npos);

    // A sink's error ends the exchange with it.
    res = c.Do(r, [](const Response&) -> BodySink { return [](const char*, size_t) { return Status(Error("disk full")); }; });
    ASSERT_FALSE(res.ok());
    // The text is exactly the sink's own, with nothing put before it, so a caller can recognise
    // its own error.
    EXPECT_EQ(res.error().text(), "disk full");
}

TEST(HttpUrl, Parse) {
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        int port;
        const char* target;
    } cases[] = {
        {"https://a.b/c?d=e", true, "https", "a.b", 443, "/c?d=e"},
        {"http://A.B:8080", true, "http", "a.b", 8080, "/"},
        {"https://h?x=1#frag", true, "https", "h", 443, "/?x=1"},
        {"ftp://h/", false, "", "", 0, ""},
        {"h/path", false, "", "", 0, ""},
        {"https://user@h/", false, "", "", 0, ""},
        {"https://h:0/", false, "", "", 0, ""},
        {"https://h:99999/", false, "", "", 0, ""},
        {"https:///x", false, "", "", 0, ""},
        {"https://h/a b", false, "", "", 0, ""},
        {"https://h\r\nX: y/", false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        auto u = ParseUrl(c.url);
        // An ASSERT, because the lines below read value(), which exists only for an accepted URL.
        ASSERT_EQ(u.ok(), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(u.value().scheme, c.scheme);
        EXPECT_EQ(u.value().host, c.host);
        EXPECT_EQ(u.value().port, c.port);
        EXPECT_EQ(u.value().target, c.target);
    }
}

}  // namespace
}  // namespace pellwin::httpclient
