// The multicast listener inside a network namespace of its own, where the
// group's route may point at the loopback device.
#include "qerpc/qeudp/multicast.h"

#include "qerpc/rpcudpserver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/multicast_namespace.h"
#include "testsupport/wait.h"

namespace pellwin::qeudp {
namespace {

using namespace std::chrono_literals;

// This is initialised before main, so the namespace is set up, or has failed with a reason in
// Why(), before a test body runs.
testsupport::MulticastNamespace& g_net = testsupport::MulticastNamespace::Get();

bool ready() { return g_net.Ready(); }

using testsupport::SendToGroup;

// Port 0 lets the kernel pick a free port. The tests need the number up front, because the server
// and SendToGroup must both name it.
uint16_t freeUdpPort() {
    auto probe = UDPSocket::Listen(udp::endpoint(boost::asio::ip::address_v4::any(), 0), false).value();
    return probe->LocalEndpoint().port();
}

TEST(Multicast, EmptyGroupJoinsTheDefaultGroupAndReceives) {
    if (!ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_net.Why();
    uint16_t port = freeUdpPort();
    auto srv = NewMulticastServer("", port, -1);
    ASSERT_TRUE(srv.ok()) << srv.error().text();
    // Port() gives 0 although a real port was passed in, so the sender uses the local variable.
    EXPECT_EQ(srv.value()->Port(), 0);
    ASSERT_TRUE(SendToGroup(kDefaultMulticastGroup, port, "to the group"));
    auto c = srv.value()->Accept();
    ASSERT_TRUE(c.ok());
    uint8_t buf[64];
    auto r = c.value()->Read(buf, sizeof buf);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.value()), "to the group");
}

TEST(Multicast, TheInterfaceSettingChoosesWhereToJoin) {
    if (!ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_net.Why();
    SetMulticastInterface("127.0.0.1");
    uint16_t port = freeUdpPort();
    auto srv = NewMulticastServer("228.18.6.23", port, -1);
    SetMulticastInterface("");
    ASSERT_TRUE(srv.ok()) << srv.error().text();
    ASSERT_TRUE(SendToGroup("228.18.6.23", port, "on lo"));
    ASSERT_TRUE(srv.value()->Accept().ok());
}

TEST(Multicast, TheRpcServerAnswersWhatWasSentToTheGroup) {
    if (!ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_net.Why();
    uint16_t port = freeUdpPort();
    auto srv = qerpc::NewRPCMulticastServer("", port, -1);
    ASSERT_TRUE(srv.ok()) << srv.error().text();
    std::atomic<int> beats{0};
    // The callback is in place before the serving thread starts, so that thread never sees it half
    // set.
    srv.value()->HBCB = [&](packets::HBPacket&, const qetcp::RPCConnPtr&) -> Status {
        beats.fetch_add(1);
        return Ok();
    };
    std::thread serving([&] { srv.value()->Serve(); });
    // The length is given because the message ends in a zero byte, where a string built from the
    // literal alone would stop, at three bytes.
    ASSERT_TRUE(SendToGroup(kDefaultMulticastGroup, port, std::string("Qp\x38\x00", 4)));
    (void)ostrel::testsupport::waitUntil([&] { return beats.load() > 0; });
    // The wait's own result is ignored: a time-out shows here as 0 beats, and the test still goes
    // on to stop and join the thread.
    EXPECT_EQ(beats.load(), 1);
    srv.value()->Stop();
    serving.join();
}

TEST(Multicast, RefusesWhatIsNoGroup) {
    auto srv = NewMulticastServer("10.0.0.1", 0, -1);
    ASSERT_FALSE(srv.ok());
    EXPECT_EQ(srv.error().text(), "listen udp 10.0.0.1:0: invalid multicast group");
}

}  // namespace
}  // namespace pellwin::qeudp
