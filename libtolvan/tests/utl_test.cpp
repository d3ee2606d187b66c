// Socket, thread and log utilities.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "common/utl_log.h"
#include "support/tolvan_test_support.h"
#include "utl_socket/utl_socket.h"
#include "utl_thread/utl_thread.h"

using namespace tolvan;
using tolvan_test::LogCapture;

TEST(UtlSocket, CheckIpv4) {
    struct Row {
        const char* text;
        bool ok;
    } rows[] = {
        {"192.168.1.10", true}, {"127.0.0.1", true},     {"0.0.0.0", true},        {"192.168.1", false},
        {"255.255.255.255", false}, {"10.0.0.256", false}, {"", false},           {"a.b.c.d", false},
        {"1.2.3.4.5", false},   {"-1.2.3.4", false},     {"1.2.3.4x", false},
    };
    for (const Row& r : rows) EXPECT_EQ(utl_socket_check_ipv4(r.text), r.ok) << r.text;
    EXPECT_FALSE(utl_socket_check_ipv4(nullptr));
}

TEST(UtlSocket, RecvTimeoutReturnsPartialSilently) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(write(sv[1], "0123456789", 10), 10);
    LogCapture log;
    char buf[16];
    int64_t t0 = utl_tick_ms();
    EXPECT_EQ(utl_socket_recv_timeout(sv[0], buf, 16, 300), 10);
    EXPECT_GE(utl_tick_ms() - t0, 250);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    // Nothing at all: 0, also silent.
    EXPECT_EQ(utl_socket_recv_timeout(sv[0], buf, 16, 50), 0);
    EXPECT_TRUE(log.lines().empty());
    close(sv[0]);
    close(sv[1]);
}

TEST(UtlSocket, RecvAfterPeerCloseFails) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(write(sv[1], "abc", 3), 3);
    close(sv[1]);
    LogCapture log;
    char buf[16];
    EXPECT_EQ(utl_socket_recv_timeout(sv[0], buf, 16, 1000), -1);
    EXPECT_TRUE(log.contains("recv failed"));
    close(sv[0]);
}

TEST(UtlSocket, InvalidSocketIsRefused) {
    LogCapture log;
    char buf[4];
    EXPECT_EQ(utl_socket_recv_timeout(-1, buf, 4, 10), -1);
    EXPECT_EQ(utl_socket_send_timeout(-1, buf, 4, 10), -1);
    EXPECT_EQ(utl_socket_get_local_port(-1), -1);
    EXPECT_EQ(log.count("invalid socket -1"), 3);
}

TEST(UtlSocket, SendTimeoutOnFullPeerReturnsWhatWentOut) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    utl_socket_set_block(sv[0], 1);
    std::vector<char> big(8 << 20, 'x');
    LogCapture log;
    int n = utl_socket_send_timeout(sv[0], big.data(), static_cast<int>(big.size()), 100);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<int>(big.size()));
    close(sv[0]);
    close(sv[1]);
}

TEST(UtlSocket, ConnectToClosedPortFails) {
    // Bind a port and close it again: nothing listens there afterwards.
    int probe = utl_socket_create(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(utl_socket_bind_v2(probe, htonl(INADDR_LOOPBACK), 0), 0);
    int port = utl_socket_get_local_port(probe);
    utl_socket_close(probe);
    int s = utl_socket_create(AF_INET, SOCK_STREAM, 0);
    utl_socket_set_block(s, 1);
    LogCapture log;
    EXPECT_EQ(utl_socket_connect(s, "127.0.0.1", port, 500), -1);
    utl_socket_close(s);
}

TEST(UtlLog, LineFormatAndLevels) {
    struct Row {
        unsigned level;
        const char* name;
    } rows[] = {{0, "ASSERT"}, {1, "ERROR"}, {2, "WARN"}, {3, "INFO"}, {4, "DEBUG"}, {5, "VERBOSE"}, {7, "VERBOSE"}};
    for (const Row& r : rows) {
        LogCapture log;
        utl_log_write(static_cast<uint8_t>(r.level), "TC", "/a/b\\c/file.cpp", "fn", 42, "value %d", 7);
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string line = log.lines()[0];
        EXPECT_EQ(line.rfind(std::string("[") + r.name + "] [TC] [", 0), 0u) << line;
        EXPECT_NE(line.find("] (file.cpp fn:42) value 7\n"), std::string::npos) << line;
    }
}

TEST(UtlLog, LongMessageIsCut) {
    LogCapture log;
    std::string big(10000, 'z');
    utl_log_write(1, "TC", "f.cpp", "fn", 1, "%s", big.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].size(), 4095u);
}

TEST(UtlThread, CondTimedWait) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c;
    utl_thread_cond_init(&c);
    EXPECT_EQ(utl_thread_cond_timedwait(nullptr, &m, 10), -1);
    EXPECT_EQ(utl_thread_cond_timedwait(&c, nullptr, 10), -1);
    pthread_mutex_lock(&m);
    int64_t t0 = utl_tick_ms();
    EXPECT_EQ(utl_thread_cond_timedwait(&c, &m, 100), ETIMEDOUT);
    EXPECT_GE(utl_tick_ms() - t0, 90);
    bool flag = false;
    std::thread t([&] {
        pthread_mutex_lock(&m);
        flag = true;
        pthread_cond_signal(&c);
        pthread_mutex_unlock(&m);
    });
    int rc = 0;
    while (!flag && rc == 0) rc = utl_thread_cond_timedwait(&c, &m, 5000);
    EXPECT_EQ(rc, 0);
    pthread_mutex_unlock(&m);
    t.join();
    pthread_cond_destroy(&c);
}

TEST(UtlThread, SemaphoreHonoursItsMaximum) {
    utl_sem s(0, 2);
    EXPECT_FALSE(s.wait(10));
    EXPECT_TRUE(s.post());
    EXPECT_TRUE(s.post());
    EXPECT_FALSE(s.post());
    EXPECT_EQ(s.count(), 2);
    EXPECT_TRUE(s.wait(0));
    EXPECT_TRUE(s.wait(0));
    EXPECT_FALSE(s.wait(0));
    std::thread t([&] {
        utl_sleep_ms(30);
        s.post();
    });
    EXPECT_TRUE(s.wait(5000));
    t.join();
}
