// The agent's gateway mapping inside a network namespace of its own, where
// the SSDP group is routed over the loopback device and a listener on it
// hears every search: nothing of it can leave the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "fake_http/http_server.h"
#include "support/multicast_namespace.h"
#include "uauser/igd.h"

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

#define NEEDS_NAMESPACE() \
    if (!g_net.Ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_net.Why()

TEST(IgdMapping, AConfiguredGatewayIsAskedOnceAndNoSearchIsSent) {
    NEEDS_NAMESPACE();
    SsdpListener ssdp;
    ASSERT_TRUE(ssdp.ok());
    std::atomic<int> asked{0};
    fake_http::Server stub;
    fake_http::Server::Options o;
    o.answer = [&](int, const fake_http::Request&) {
        asked.fetch_add(1);
        fake_http::Answer a;
        a.status = 404;
        a.body = "not here";
        return a;
    };
    ASSERT_TRUE(stub.start(o));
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

}  // namespace
}  // namespace pellwin::uauser
