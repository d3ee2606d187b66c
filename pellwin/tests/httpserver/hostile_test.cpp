// The framework against hostile and impatient clients on real sockets: the
// token is checked from the head before a byte of the body is read, a client
// that waits for "100 Continue" hears it, and a flood of idle or half-sent
// connections is cut by the header time-out and the connection budget
// without locking out the real caller.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "http_client.h"
#include "httpserver/filters.h"
#include "httpserver/server.h"
#include "support/proc_figures.h"
#include "support/test_pki.h"
#include "testsupport/wait.h"

namespace pellwin::httpserver {
namespace {

using ostrel::testsupport::waitUntil;
using testsupport::HttpClient;

constexpr char kToken[] = "hostile-test-token";

using pellwin::testsupport::rssKiB;
using pellwin::testsupport::threadCount;

class SizeController : public Controller {
public:
    void Get() override { Ctx->Resp.Write("ok"); }
    void Post() override { Ctx->Resp.Write(std::to_string(Ctx->Req.Body.size())); }
};

// A blocking loopback socket whose reads give up after a while, so a fault
// fails the test instead of hanging it.
class RawSocket {
public:
    explicit RawSocket(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Up to the end of the first head ("\r\n\r\n") and no further.
    std::string ReadHead() {
        std::string out;
        char c;
        while (out.size() < 65536 && ::recv(fd_, &c, 1, 0) == 1) {
            out += c;
            if (out.size() >= 4 && out.compare(out.size() - 4, 4, "\r\n\r\n") == 0) break;
        }
        return out;
    }
    // Whatever comes until the server closes (or the read gives up).
    std::string ReadToEnd() {
        std::string out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByPeer_ = n == 0 || errno == ECONNRESET;
                return out;
            }
            out.append(buf, static_cast<size_t>(n));
        }
    }
    bool ClosedByPeer() const { return closedByPeer_; }
    // Without blocking: whether the server has closed its side.
    bool PeerGone() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char c;
        const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closedByPeer_ = false;
};

struct Hostile : ::testing::Test {
    Server& make(Settings s = {}) {
        s.HTTPPort = 0;
        s.CopyRequestBody = true;
        server = std::make_unique<Server>(s);
        server->Routes().Add("/size", Make<SizeController>());
        server->InsertFilter(TokenCheck(kToken, true));
        return *server;
    }
    void TearDown() override {
        if (server) server->Stop();
    }
    std::unique_ptr<Server> server;
};

std::string postHead(size_t length, bool token, bool expectContinue) {
    std::string h = "POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) + "\r\n";
    if (token) h += std::string(kTokenHeader) + ": " + kToken + "\r\n";
    if (expectContinue) h += "Expect: 100-continue\r\n";
    return h + "\r\n";
}

TEST_F(Hostile, TheTokenIsCheckedBeforeTheBodyIsRead) {
    make();
    ASSERT_TRUE(server->Start().ok());
    constexpr size_t k60MiB = 60u << 20;

    // Only the head is sent: the refusal comes all the same, then the close.
    {
        RawSocket s(server->HTTPPort());
        ASSERT_TRUE(s.Connected());
        ASSERT_TRUE(s.Send(postHead(k60MiB, false, false)));
        const std::string reply = s.ReadToEnd();
        EXPECT_EQ(reply.rfind("HTTP/1.1 401", 0), 0u) << reply;
        EXPECT_NE(reply.find("token check failed"), std::string::npos) << reply;
        EXPECT_TRUE(s.ClosedByPeer()) << "a refused request's connection ends";
    }

    // Clients that push their bodies regardless: none of it is kept.
    const long before = rssKiB();
    const std::string chunk(64 << 10, 'b');
    for (int i = 0; i < 8; ++i) {
        RawSocket s(server->HTTPPort());
        ASSERT_TRUE(s.Connected());
        ASSERT_TRUE(s.Send(postHead(k60MiB, false, false)));
        const std::string reply = s.ReadHead();
        EXPECT_EQ(reply.rfind("HTTP/1.1 401", 0), 0u) << reply;
        size_t sent = 0;
        while (sent < k60MiB && s.Send(chunk)) sent += chunk.size();
        EXPECT_LT(sent, k60MiB) << "the server stopped taking the body";
    }
    EXPECT_LT(rssKiB() - before, 16 * 1024) << "refused bodies cost no memory";

    // With the token the same body is read and handled whole.
    HttpClient c(server->HTTPPort());
    const auto a = c.Call("POST", "/size", {{kTokenHeader, kToken}}, std::string(k60MiB, 'b'));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, std::to_string(k60MiB));
}

TEST_F(Hostile, AClientThatWaitsForContinueHearsIt) {
    make();
    ASSERT_TRUE(server->Start().ok());
    constexpr size_t k2MiB = 2u << 20;
    struct Case {
        const char* name;
        bool token, expect;
        const char* firstAnswer;  // before any byte of the body
    };
    const Case cases[] = {
        {"asks and may go on", true, true, "HTTP/1.1 100 Continue"},
        {"asks and is refused", false, true, "HTTP/1.1 401"},
        {"does not ask: only the final answer", true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawSocket s(server->HTTPPort());
        ASSERT_TRUE(s.Connected());
        ASSERT_TRUE(s.Send(postHead(k2MiB, c.token, c.expect)));
        if (c.firstAnswer) {
            const std::string first = s.ReadHead();
            EXPECT_EQ(first.rfind(c.firstAnswer, 0), 0u) << first;
            if (!c.token) continue;
        }
        ASSERT_TRUE(s.Send(std::string(k2MiB, 'c')));
        const std::string reply = s.ReadHead();
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    }
}

TEST_F(Hostile, IdleConnectionsAreCutAndTheRealCallerServed) {
    // Each idle client costs this process two descriptors (its own and the
    // server's, while held).
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    lim.rlim_cur = lim.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lim), 0);
    const int idle = static_cast<int>(std::min<rlim_t>(1600, (lim.rlim_cur - 200) / 2));
    ASSERT_GE(idle, 500) << "the descriptor limit is too low for the flood";

    struct Case {
        const char* name;
        bool tls;
    };
    for (const Case c : {Case{"HTTP", false}, Case{"HTTPS", true}}) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.MaxConnections = 32;
        s.HeaderTimeout = std::chrono::milliseconds(1500);
        if (c.tls) {
            s.EnableHTTP = false;
            s.EnableHTTPS = true;
            s.HTTPSPort = 0;
            s.HTTPSCertFile = testsupport::Pki().serverCert;
            s.HTTPSKeyFile = testsupport::Pki().serverKey;
        }
        make(s);
        ASSERT_TRUE(server->Start().ok());
        const uint16_t port = c.tls ? server->HTTPSPort() : server->HTTPPort();
        const size_t baseline = threadCount();
        // A connection being cut may still hold its thread for a moment.
        const size_t bound = baseline + 2 * s.MaxConnections + 8;

        std::vector<std::unique_ptr<RawSocket>> flood;
        size_t most = 0;
        for (int i = 0; i < idle; ++i) {
            flood.push_back(std::make_unique<RawSocket>(port));
            ASSERT_TRUE(flood.back()->Connected()) << i;
            // Every tenth sends half a head and stops.
            if (i % 10 == 0) (void)flood.back()->Send(c.tls ? std::string("\x16\x03\x01", 3) : "GET /size HTTP/1.1\r\nHo");
            most = std::max(most, threadCount());
        }
        for (int i = 0; i < 10; ++i) {
            HttpClient api(port, c.tls);
            const auto a = api.Call("GET", "/size", {{kTokenHeader, kToken}});
            EXPECT_EQ(a.status, 200) << "call " << i << " during the flood";
            most = std::max(most, threadCount());
        }
        EXPECT_LE(most, bound);
        EXPECT_TRUE(waitUntil(
            [&] {
                for (auto& f : flood)
                    if (f && f->PeerGone()) f.reset();
                most = std::max(most, threadCount());
                return std::all_of(flood.begin(), flood.end(), [](const auto& f) { return f == nullptr; });
            },
            std::chrono::seconds(60), std::chrono::milliseconds(20)))
            << "every idle or half-sent connection is closed by the server";
        EXPECT_LE(most, bound);
        EXPECT_TRUE(waitUntil([&] { return server->Connections() == 0; }));
        server->Stop();
        server.reset();
    }
}

int highestDescriptor() {
    int most = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') most = std::max(most, std::atoi(e->d_name));
        ::closedir(d);
    }
    return most;
}

TEST_F(Hostile, HealthTellsWhenAListenerCannotAccept) {
    make();
    EXPECT_FALSE(server->Health().ok()) << "not started yet";
    ASSERT_TRUE(server->Start().ok());
    EXPECT_TRUE(server->Health().ok()) << server->Health().error().text();

    // Out of descriptors: every free one taken, the last by a client, so
    // the server's accept fails until some are free again.
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    const rlimit saved = lim;
    lim.rlim_cur = static_cast<rlim_t>(highestDescriptor()) + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lim), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
    ASSERT_FALSE(fillers.empty());
    ::close(fillers.back());
    fillers.pop_back();
    {
        RawSocket starved(server->HTTPPort());
        const bool connected = starved.Connected();
        const bool down = connected && waitUntil([&] { return !server->Health().ok(); });
        const std::string why = down ? server->Health().error().text() : std::string();
        for (int fd : fillers) ::close(fd);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        ASSERT_TRUE(connected);
        ASSERT_TRUE(down);
        EXPECT_NE(why.find("the HTTP listener: accept fails"), std::string::npos) << why;
    }
    EXPECT_TRUE(waitUntil([&] { return server->Health().ok(); })) << "healthy once it accepts again";
    HttpClient c(server->HTTPPort());
    EXPECT_EQ(c.Call("GET", "/size", {{kTokenHeader, kToken}}).status, 200);

    server->Stop();
    EXPECT_FALSE(server->Health().ok()) << "a stopped listener is down";
}

}  // namespace
}  // namespace pellwin::httpserver
