// Socket helpers of the search library over real sockets on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "support/sadp_test_support.h"
#include "utl_log.h"
#include "utl_socket.h"

namespace {

using sadp_test::LogCapture;

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        utl_log_set_callback(LogCapture::sink);
        LogCapture::instance().clear();
    }
    void TearDown() override { utl_log_set_callback(nullptr); }
};

TEST_F(SocketTest, Ipv4TextCheck) {
    struct Row {
        const char* text;
        bool valid;
    };
    const Row rows[] = {{"192.168.1.10", true}, {"1.2.3.4", true},    {"192.168.1", false},
                        {"255.255.255.255", false}, {"10.0.0.256", false}, {"1.2.3.", false},
                        {"a.b.c.d", false},        {"", false},          {nullptr, false}};
    for (const Row& row : rows) EXPECT_EQ(utl_socket_check_ipv4(row.text), row.valid) << (row.text ? row.text : "null");
}

TEST_F(SocketTest, MissingSocketIsRefusedByEveryHelper) {
    EXPECT_EQ(utl_socket_bind(-1, nullptr), -1);
    EXPECT_EQ(utl_socket_set_reuse(-1), -1);
    EXPECT_EQ(utl_socket_set_block(-1), -1);
    EXPECT_EQ(utl_socket_set_broadcast(-1), -1);
    EXPECT_EQ(utl_socket_set_send_buf_size(-1, 262144), -1);
    EXPECT_EQ(utl_socket_set_recv_buf_size(-1, 262144), -1);
    EXPECT_EQ(utl_socket_bind_device(-1, "lo"), -1);
    EXPECT_EQ(utl_socket_sendto(-1, htonl(INADDR_LOOPBACK), htons(9), "x", 1), -1);
    EXPECT_EQ(LogCapture::instance().count("invalid socket -1"), 8);
}

TEST_F(SocketTest, BindSendAndFailures) {
    int receiver = utl_socket_create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int sender = utl_socket_create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_GE(receiver, 0);
    ASSERT_GE(sender, 0);
    EXPECT_EQ(utl_socket_bind(receiver, "1.2.3"), -1);
    EXPECT_TRUE(LogCapture::instance().has("invalid bind ip 1.2.3"));
    ASSERT_EQ(utl_socket_bind(receiver, "127.0.0.1"), 0);
    ASSERT_EQ(utl_socket_bind(sender, nullptr), 0);
    // A second bind of a bound socket fails with the step and errno.
    EXPECT_EQ(utl_socket_bind(sender, nullptr), -1);
    EXPECT_TRUE(LogCapture::instance().has("socket " + std::to_string(sender) + " bind failed: error=" +
                                           std::to_string(EINVAL)));
    EXPECT_EQ(utl_socket_set_block(receiver), 0);
    EXPECT_EQ(utl_socket_set_reuse(receiver), 0);
    EXPECT_EQ(utl_socket_set_broadcast(sender), 0);
    EXPECT_EQ(utl_socket_set_send_buf_size(sender, 262144), 0);
    EXPECT_EQ(utl_socket_set_recv_buf_size(receiver, 262144), 0);

    sockaddr_in local{};
    socklen_t len = sizeof local;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&local), &len), 0);
    EXPECT_NE(local.sin_port, 0) << "port 0 lets the system pick";
    EXPECT_EQ(utl_socket_sendto(sender, local.sin_addr.s_addr, 0, "abc", 3), -1);
    EXPECT_TRUE(LogCapture::instance().has("invalid dst port 0"));
    EXPECT_EQ(utl_socket_sendto(sender, local.sin_addr.s_addr, local.sin_port, "abc", 3), 3);
    pollfd pfd{receiver, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 2000), 1);
    char buf[8] = {0};
    EXPECT_EQ(recv(receiver, buf, sizeof buf, 0), 3);
    EXPECT_STREQ(buf, "abc");
    // Non-blocking: nothing more to read returns at once.
    EXPECT_EQ(recv(receiver, buf, sizeof buf, 0), -1);
    EXPECT_EQ(utl_socket_bind_device(receiver, "nosuchdev0"), -1);
    EXPECT_TRUE(LogCapture::instance().has("set SO_BINDTODEVICE failed"));
    utl_socket_close(receiver);
    utl_socket_close(sender);
}

}  // namespace
