// The agent's gateway mapping inside a network namespace of its own, where
// the SSDP group is routed over the loopback device and a listener on it
// hears every search: nothing of it can leave the machine. The mapped camera
// server goes through a gateway stub on loopback, so it sends no search.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "camera_mode.h"
#include "fake_http/http_server.h"
#include "fake_http/igd_stub.h"
#include "support/multicast_namespace.h"
#include "support/run_key.h"
#include "testsupport/wait.h"
#include "uauser/conncache/upnplistener.h"
#include "uauser/igd.h"
#include "uauser/lanauth.h"

namespace pellwin::uauser {
namespace {

testsupport::MulticastNamespace& g_net = testsupport::MulticastNamespace::Get();

constexpr const char* kSsdpGroup = "239.255.255.250";
constexpr uint16_t kSsdpPort = 1900;
constexpr const char* kMarker = "marker: nothing before me";

// A member of the SSDP group on the loopback device.
class SsdpListener {
public:
    SsdpListener() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kSsdpPort);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ip_mreq m{};
        ::inet_pton(AF_INET, kSsdpGroup, &m.imr_multiaddr);
        m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ok_ && ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    ~SsdpListener() { ::close(fd_); }
    bool ok() const { return ok_; }
    // The next datagram; empty when none came within the wait.
    std::string Next(int waitMs = 10000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1) return "";
        char buf[4096];
        const long n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
    // The first datagram once a marker was sent down the same path: what
    // came before the marker, if anything.
    std::string FirstBeforeMarker() {
        EXPECT_TRUE(testsupport::SendToGroup(kSsdpGroup, kSsdpPort, kMarker));
        return Next();
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// A server where no gateway is: every request counted and answered 404.
fake_http::Server::Options notFound(std::atomic<int>& asked) {
    fake_http::Server::Options o;
    o.answer = [&asked](int, const fake_http::Request&) {
        asked.fetch_add(1);
        fake_http::Answer a;
        a.status = 404;
        a.body = "not here";
        return a;
    };
    return o;
}

#define NEEDS_NAMESPACE() \
    if (!g_net.Ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_net.Why()

TEST(IgdMapping, AConfiguredGatewayIsAskedOnceAndNoSearchIsSent) {
    NEEDS_NAMESPACE();
    SsdpListener ssdp;
    ASSERT_TRUE(ssdp.ok());
    std::atomic<int> asked{0};
    fake_http::Server stub;
    ASSERT_TRUE(stub.start(notFound(asked)));
    IgdSettings s;
    s.upnp = true;
    s.igdUrl = "http://127.0.0.1:" + std::to_string(stub.port()) + "/rootDesc.xml";
    ::common::Natinfo nat;
    nat.set_upnp(1);
    EXPECT_EQ(MapIntoNat(s, 4321, nat), nullptr);
    EXPECT_EQ(nat.upnp(), 0);
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(ssdp.FirstBeforeMarker(), kMarker) << "a search went out";
    stub.stop();
}

TEST(IgdMapping, ASearchStaysInTheNamespaceAndFindsNoGateway) {
    NEEDS_NAMESPACE();
    SsdpListener ssdp;
    ASSERT_TRUE(ssdp.ok());
    IgdSettings s;
    s.upnp = true;
    s.multicastIf = "127.0.0.1";
    ::common::Natinfo nat;
    EXPECT_EQ(MapIntoNat(s, 4321, nat), nullptr);
    EXPECT_EQ(nat.upnp(), 0);
    EXPECT_NE(ssdp.Next().find("M-SEARCH"), std::string::npos) << "the search was heard on its interface";
}

TEST(IgdMapping, NothingIsAskedWithUpnpOff) {
    NEEDS_NAMESPACE();
    SsdpListener ssdp;
    ASSERT_TRUE(ssdp.ok());
    IgdSettings s;
    ::common::Natinfo nat;
    nat.set_upnp(1);
    EXPECT_EQ(MapIntoNat(s, 4321, nat), nullptr);
    EXPECT_EQ(nat.upnp(), 0);
    EXPECT_EQ(ssdp.FirstBeforeMarker(), kMarker);
}

TEST(IgdMapping, ABadLocalPortIsRefused) {
    IgdSettings s;
    s.upnp = true;
    s.igdUrl = "http://127.0.0.1:9/rootDesc.xml";
    EXPECT_FALSE(IgdMapping::Map(s, 0).ok());
    EXPECT_FALSE(IgdMapping::Map(s, 70000).ok());
}

constexpr uint64_t kLanAuth = 2650;

IgdSettings stubSettings(const std::string& url) {
    IgdSettings s;
    s.upnp = true;
    s.igdUrl = url;
    return s;
}

std::unique_ptr<qerpc_peer::CameraMode> newCamera() {
    qerpc_peer::CameraMode::Config cfg;
    cfg.key = testsupport::RunKey();
    return std::make_unique<qerpc_peer::CameraMode>(cfg);
}

// Whether a camera can still open a link to that local port.
bool accepts(int port) {
    auto cam = newCamera();
    std::string error;
    return cam->DialAgent("tcp", static_cast<uint16_t>(port), error);
}

// A listener mapped through the gateway stub, into a record of its own.
class MappedListener : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gw.start({}));
        l = UpnpListener::Start(stubSettings(gw.descriptionUrl()), rec);
        ASSERT_NE(l, nullptr);
        port = l->LocalPort();
    }
    void TearDown() override { gw.stop(); }

    fake_http::IgdStub gw;
    NatRecord rec;
    std::unique_ptr<UpnpListener> l;
    int port = 0;
};

TEST_F(MappedListener, HandsAnAuthenticatedCameraToTheWaitingAttempt) {
    const auto nat = rec.Get();
    EXPECT_EQ(nat.upnp(), 1);
    EXPECT_EQ(nat.upnp_protocol(), 1);
    EXPECT_EQ(nat.upnp_port(), port);
    EXPECT_EQ(nat.external_ip(), "203.0.113.7");
    const auto added = gw.added();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].externalPort, std::to_string(port));
    EXPECT_EQ(added[0].internalPort, std::to_string(port));
    EXPECT_EQ(added[0].internalClient, "127.0.0.1") << "the server listens where the gateway reaches this host";
    EXPECT_EQ(added[0].protocol, "TCP");

    LanCredentialTable().Set("upnp-cam", "$Lupnp-salt");
    std::optional<LanHandover> got;
    std::thread attempt([&] {
        auto r = LanAttempts().Await("upnp-cam", std::chrono::steady_clock::now() + std::chrono::seconds(30));
        if (r.ok()) got = r.value();
    });
    ASSERT_TRUE(ostrel::testsupport::waitUntil([] { return LanAttempts().Waiting("upnp-cam") == 1; }));
    auto cam = newCamera();
    std::string error;
    ASSERT_TRUE(cam->DialAgent("tcp", static_cast<uint16_t>(port), error)) << error;
    auto wrong = cam->AgentRequest(kLanAuth, R"({"user":"upnp-cam","pwd":"$Lother"})", std::chrono::seconds(30), error);
    ASSERT_TRUE(wrong.has_value()) << error;
    EXPECT_EQ(wrong->frame.code, 51u);
    EXPECT_EQ(LanAttempts().Waiting("upnp-cam"), 1u) << "a refused camera is handed to nobody";
    auto right = cam->AgentRequest(kLanAuth, R"({"user":"upnp-cam","pwd":"$Lupnp-salt"})", std::chrono::seconds(30), error);
    ASSERT_TRUE(right.has_value()) << error;
    EXPECT_EQ(right->frame.code, 0u);
    attempt.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_NE(got->conn, nullptr);
    EXPECT_NE(right->json.find(got->key), std::string::npos) << "the attempt got the key the camera was answered";

    l->Stop();
    EXPECT_EQ(gw.deletedPorts(), std::vector<std::string>{std::to_string(port)});
    EXPECT_EQ(rec.Get().upnp(), 0);
    EXPECT_FALSE(accepts(port));
    l->Stop();
    EXPECT_EQ(gw.deletedPorts().size(), 1u) << "deleted once";
    LanCredentialTable().Remove("upnp-cam");
}

TEST_F(MappedListener, DeletesItsMappingWhenDropped) {
    l.reset();
    EXPECT_EQ(gw.deletedPorts(), std::vector<std::string>{std::to_string(port)});
    EXPECT_EQ(rec.Get().upnp(), 0);
}

// Every way of not mapping: no listener, `upnp` 0 in the record (set before
// to see it cleared), no server left on a port the gateway was asked for,
// and inside the namespace no search either.
TEST(UpnpListener, WithoutAMappingNothingListensAndUpnpStaysZero) {
    struct Case {
        const char* name;
        bool upnp;
        bool failAdd;
        bool gatewayAtUrl;  // else a stub answering 404 there
        size_t adds;
    };
    const Case cases[] = {
        {"upnp off", false, false, true, 0},
        {"the gateway refuses the mapping", true, true, true, 1},
        {"no gateway at the url", true, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SsdpListener> ssdp;
        if (g_net.Ready()) {
            ssdp.emplace();
            ASSERT_TRUE(ssdp->ok());
        }
        fake_http::IgdStub gw;
        fake_http::IgdStub::Options o;
        o.failAdd = c.failAdd;
        ASSERT_TRUE(gw.start(o));
        std::atomic<int> asked{0};
        fake_http::Server missing;
        ASSERT_TRUE(missing.start(notFound(asked)));
        auto s = stubSettings(c.gatewayAtUrl ? gw.descriptionUrl()
                                             : "http://127.0.0.1:" + std::to_string(missing.port()) + "/rootDesc.xml");
        s.upnp = c.upnp;
        NatRecord rec;
        rec.Update([](::common::Natinfo& n) { n.set_upnp(1); });
        EXPECT_EQ(UpnpListener::Start(s, rec), nullptr);
        EXPECT_EQ(rec.Get().upnp(), 0);
        const auto added = gw.added();
        ASSERT_EQ(added.size(), c.adds);
        for (const auto& a : added) EXPECT_FALSE(accepts(std::stoi(a.internalPort))) << "the server went with it";
        EXPECT_TRUE(gw.deletedPorts().empty());
        EXPECT_EQ(asked.load(), c.gatewayAtUrl ? 0 : 1);
        if (!c.upnp) {
            EXPECT_TRUE(gw.actions().empty());
        }
        if (ssdp) {
            EXPECT_EQ(ssdp->FirstBeforeMarker(), kMarker) << "a search went out";
        }
        missing.stop();
        gw.stop();
    }
}

}  // namespace
}  // namespace pellwin::uauser
