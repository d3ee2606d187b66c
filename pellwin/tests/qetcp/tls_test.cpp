// TLS connections: what the client checks, deadlines inside a record, and a
// listener without a certificate.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <future>
#include <thread>

#include "pair.h"
#include "qerpc/qetcp/tlsconfig.h"
#include "support/log_capture.h"
#include "support/test_pki.h"

namespace pellwin::qetcp {
namespace {

using namespace std::chrono_literals;
using testsupport::Pki;

TLSServerConfig serverContext(const std::string& cert, const std::string& key) {
    auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    ctx->use_certificate_chain_file(cert);
    ctx->use_private_key_file(key, boost::asio::ssl::context::pem);
    return ctx;
}

// The server handshakes on its first read: a reader on the accepted side
// lets the client's connect complete.
struct TlsServer {
    std::unique_ptr<TCPServer> listener;
    std::future<std::string> first;  // what the first read of the accepted connection gave

    explicit TlsServer(TLSServerConfig ctx) {
        listener = std::move(NewTLSTCPServer("127.0.0.1:0", std::move(ctx))).value();
        first = std::async(std::launch::async, [this] {
            auto c = listener->Accept();
            if (!c) return c.error().text();
            // Generous: the system CA store alone takes seconds to load under ASan.
            (void)c.value()->SetReadDeadline(Clock::now() + 60s);
            uint8_t buf[64];
            auto r = c.value()->Read(buf, sizeof buf);
            return r.ok() ? std::string(reinterpret_cast<char*>(buf), r.value()) : r.error().text();
        });
    }
    std::string url() const { return "tls://" + listener->Addr(); }
};

TEST(TLSClient, VerifiesTheServerUnlessToldNotTo) {
    struct Row {
        const char* name;
        std::string cert, key;
        TLSClientConfig cfg;
        bool ok;
        std::string error;
    };
    const auto& pki = Pki();
    const Row rows[] = {
        {"system store does not know the test CA", pki.serverCert, pki.serverKey, {}, false, "failed to verify certificate"},
        {"configured CA", pki.serverCert, pki.serverKey, {pki.caCert, true, ""}, true, ""},
        {"wrong host", pki.otherHostCert, pki.otherHostKey, {pki.caCert, true, ""}, false, "failed to verify certificate"},
        {"named host matches", pki.otherHostCert, pki.otherHostKey, {pki.caCert, true, "other.test"}, true, ""},
        {"verification off", pki.otherHostCert, pki.otherHostKey, {"", false, ""}, true, ""},
    };
    for (const auto& row : rows) {
        testsupport::LogCapture logs;
        TlsServer server(serverContext(row.cert, row.key));
        ClientConn c(server.url(), row.cfg, 30s);
        auto st = c.Connect();
        EXPECT_EQ(st.ok(), row.ok) << row.name << ": " << (st.ok() ? "" : st.error().text());
        if (!row.ok) {
            EXPECT_NE(st.error().text().find(row.error), std::string::npos) << row.name << ": " << st.error().text();
            continue;
        }
        const Bytes hello = ToBytes("hello");
        ASSERT_TRUE(c.Write(hello.data(), hello.size()).ok());
        EXPECT_EQ(server.first.get(), "hello") << row.name;
        EXPECT_EQ(logs.Has("certificate verification is off", "warn"), !row.cfg.Verify) << row.name;
        EXPECT_EQ(c.Type(), "S");
    }
}

TEST(TLSServer, RefusesSettingsWithoutACertificate) {
    auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    auto s = NewTLSTCPServer("127.0.0.1:0", ctx);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "tls: neither Certificates, GetCertificate, nor GetConfigForClient set in Config");
}

// A client of its own over memory BIOs, so the test decides which
// ciphertext bytes reach the socket.
class ManualTlsClient {
public:
    explicit ManualTlsClient(int fd) : fd_(fd) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        ssl_ = SSL_new(ctx_);
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        SSL_set_bio(ssl_, in_, out_);
        SSL_set_connect_state(ssl_);
    }
    ~ManualTlsClient() {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
    }
    bool Handshake() {
        for (int i = 0; i < 1000; ++i) {
            int r = SSL_do_handshake(ssl_);
            flush();
            if (r == 1) return true;
            if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) return false;
            uint8_t buf[16384];
            long n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            BIO_write(in_, buf, static_cast<int>(n));
        }
        return false;
    }
    // The ciphertext of one record with `text`, not sent.
    Bytes Seal(const std::string& text) {
        SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
        Bytes out(static_cast<size_t>(BIO_pending(out_)));
        BIO_read(out_, out.data(), static_cast<int>(out.size()));
        return out;
    }
    void Send(const uint8_t* p, size_t n) { ASSERT_EQ(::send(fd_, p, n, MSG_NOSIGNAL), static_cast<long>(n)); }

private:
    void flush() {
        Bytes out(static_cast<size_t>(BIO_pending(out_)));
        if (out.empty()) return;
        BIO_read(out_, out.data(), static_cast<int>(out.size()));
        Send(out.data(), out.size());
    }
    int fd_;
    SSL_CTX* ctx_;
    SSL* ssl_;
    BIO* in_;
    BIO* out_;
};

TEST(TLSConnection, ReadDeadlineHoldsInsideAPartialRecord) {
    auto listener = NewTLSTCPServer("127.0.0.1:0", serverContext(Pki().serverCert, Pki().serverKey));
    ASSERT_TRUE(listener.ok());
    auto sock = DialTCP(listener.value()->Addr(), 3s);
    ASSERT_TRUE(sock.ok());
    int fd = sock.value().native_handle();
    sock.value().non_blocking(false);
    auto accepted = listener.value()->Accept();
    ASSERT_TRUE(accepted.ok());
    auto server = accepted.value();

    auto firstRead = std::async(std::launch::async, [&] {
        (void)server->SetReadDeadline(Clock::now() + 10s);
        uint8_t buf[64];
        auto r = server->Read(buf, sizeof buf);
        return r.ok() ? std::string(reinterpret_cast<char*>(buf), r.value()) : r.error().text();
    });
    ManualTlsClient client(fd);
    ASSERT_TRUE(client.Handshake());
    Bytes ping = client.Seal("ping");
    client.Send(ping.data(), ping.size());
    ASSERT_EQ(firstRead.get(), "ping");

    Bytes record = client.Seal("second");
    client.Send(record.data(), record.size() / 2);
    (void)server->SetReadDeadline(Clock::now() + 200ms);
    uint8_t buf[64];
    auto r = server->Read(buf, sizeof buf);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("i/o timeout"), std::string::npos) << r.error().text();

    client.Send(record.data() + record.size() / 2, record.size() - record.size() / 2);
    (void)server->SetReadDeadline(Clock::now() + 10s);
    auto rest = server->Read(buf, sizeof buf);
    ASSERT_TRUE(rest.ok()) << rest.error().text();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), rest.value()), "second");
}

TEST(TLSConnection, LargeFramesBothWaysAtOnce) {
    // Each side writes more than the socket buffers hold while the other
    // writes too: reading never waits for a writer.
    auto p = testing::MakePair(serverContext(Pki().serverCert, Pki().serverKey), {Pki().caCert, true, ""});
    const Bytes big(8 << 20, 0x5a);
    auto send = [&](RPCConn& c) { return std::async(std::launch::async, [&] { return c.Write(big.data(), big.size()); }); };
    auto recv = [&](RPCConn& c) { return std::async(std::launch::async, [&] { return testing::ReadExactly(c, big.size()); }); };
    auto a = send(*p.dialled());
    auto b = send(*p.accepted);
    auto ra = recv(*p.accepted);
    auto rb = recv(*p.dialled());
    EXPECT_TRUE(a.get().ok());
    EXPECT_TRUE(b.get().ok());
    EXPECT_EQ(ra.get(), big);
    EXPECT_EQ(rb.get(), big);
}

}  // namespace
}  // namespace pellwin::qetcp
