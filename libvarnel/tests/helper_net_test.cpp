// Address tests, local addresses, blocking HTTP fetches and the TCP probe.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "helper/quihelper.h"
#include "testgui/helpertest.h"
#include "support/httpresponder.h"
#include "testsupport/wait.h"

namespace {

// ---- address texts ----

TEST(AddressTexts, Checks)
{
    struct Row {
        const char *text;
        bool ip, mac, email, tel;
    };
    const Row rows[] = {
        {"192.168.001.010", true, false, false, false},
        {"192.168.1", false, false, false, false},
        {"192.168.1.256", false, false, false, false},
        {"0.0.0.0", true, false, false, false},
        {" 1.2.3.4", false, false, false, false},
        {"00-1A-2B-3C-4D-5E", false, true, false, false},
        {"00-1a-2b-3c-4d-5e", false, false, false, false},
        {"00:1A:2B:3C:4D:5E", false, false, false, false},
        {"user@mail.com", false, false, true, false},
        {"user@mail.com.cn", false, false, true, false},
        {"user@mail.org", false, false, false, false},
        {"mail.com", false, false, false, false},
        {"1381234567x", false, false, false, true},
        {"12812345678", false, false, false, false},
        {"1881234567", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromLatin1(row.text);
        EXPECT_EQ(QUIHelper::isIP(text), row.ip) << row.text;
        EXPECT_EQ(QUIHelper::isMac(text), row.mac) << row.text;
        EXPECT_EQ(QUIHelper::isEmail(text), row.email) << row.text;
        EXPECT_EQ(QUIHelper::isTel(text), row.tel) << row.text;
    }
}

TEST(AddressTexts, NumberConversions)
{
    EXPECT_EQ(QUIHelper::ipv4StringToInt(QStringLiteral("10.0.0.1")), 10u * 16777216u + 1u);
    EXPECT_EQ(QUIHelper::ipv4StringToInt(QStringLiteral("255.255.255.255")), 4294967295u);
    EXPECT_EQ(QUIHelper::ipv4StringToInt(QStringLiteral("192.168.001.010")), (192u << 24) | (168u << 16) | (1u << 8) | 10u);
    EXPECT_EQ(QUIHelper::ipv4StringToInt(QStringLiteral("0.0.0.0")), 0u);
    EXPECT_EQ(QUIHelper::ipv4StringToInt(QStringLiteral("1.2.3")), 0u);
    EXPECT_EQ(QUIHelper::ipv4IntToString((192u << 24) + (168u << 16) + (1u << 8) + 1u), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(QUIHelper::ipv4IntToString(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(QUIHelper::getIP(QStringLiteral("rtsp://10.1.1.9:554/")), QStringLiteral("10.1.1.9"));
}

TEST(AddressTexts, NetIpFromPageText)
{
    struct Row {
        const char *page;
        const char *expected;
    };
    const Row rows[] = {
        {"<input type=\"text\" value=\"203.0.113.7\" />", "203.0.113.7"},
        {"<b>no address here</b>", ""},
        {"<input value=203.0.113.7 />", ""},  // no quote after value=
        {"a value=\"x\" b value=\"y\"", "x"},
        {"", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(QUIHelper::getNetIP(QString::fromLatin1(row.page)), QString::fromLatin1(row.expected)) << row.page;
    }
}

// ---- HTTP against a responder on 127.0.0.1 ----

class HttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(dir.isValid());
    }

    helpertest::HttpResponder server;
    QTemporaryDir dir;
};

TEST_F(HttpTest, BodyAndDownload)
{
    server.setBody("hello body");
    EXPECT_EQ(QUIHelper::getHtml(server.url(), 5000), QByteArray("hello body"));

    const QString file = dir.path() + QStringLiteral("/page.bin");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));  // an existing file is truncated
    EXPECT_TRUE(QUIHelper::download(server.url(), file, 5000));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("hello body"));
}

TEST_F(HttpTest, LargeBodyComesWhole)
{
    QByteArray body(3 * 1024 * 1024, '\0');
    for (int i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 31);
    }
    server.setBody(body);
    EXPECT_EQ(QUIHelper::getHtml(server.url(), 20000), body);
}

TEST_F(HttpTest, EmptyBodyGivesFalseAndNoFile)
{
    server.setBody(QByteArray());
    const QString file = dir.path() + QStringLiteral("/none.bin");
    EXPECT_FALSE(QUIHelper::download(server.url(), file, 5000));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpTest, UnwritableTargetGivesFalse)
{
    server.setBody("data");
    EXPECT_FALSE(QUIHelper::download(server.url(), dir.path() + QStringLiteral("/no/such/folder/f.bin"), 5000));
    EXPECT_FALSE(QUIHelper::download(server.url(), dir.path(), 5000));  // a folder
}

TEST_F(HttpTest, SilentServerEndsAtTheTimeOut)
{
    server.setSilent(true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(QUIHelper::getHtml(server.url(), 400).isEmpty());
    EXPECT_GE(timer.elapsed(), 350);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(QUIHelper::getHtml(QStringLiteral("not a url"), 400).isEmpty());
}

// ---- TCP probe ----

struct Family {
    const char *address;
    int domain;
};

const Family kFamilies[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}};

void PrintTo(const Family &family, std::ostream *os)
{
    *os << family.address;
}

// The loopback address of the family at `port` (0: any free one); returns its length.
socklen_t loopbackAddress(const Family &family, int port, sockaddr_storage *storage)
{
    *storage = {};
    if (family.domain == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in->sin_port = htons(static_cast<uint16_t>(port));
        return sizeof(sockaddr_in);
    }
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    return sizeof(sockaddr_in6);
}

// A socket bound to the loopback address of the family; -1 when unavailable.
int boundSocket(const Family &family, int &port)
{
    const int fd = ::socket(family.domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_storage storage;
    socklen_t length = loopbackAddress(family, 0, &storage);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(family.domain == AF_INET ? reinterpret_cast<sockaddr_in *>(&storage)->sin_port
                                          : reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port);
    return fd;
}

// Connects without waiting; returns the descriptor.
int startConnect(const Family &family, int port)
{
    const int fd = ::socket(family.domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_storage storage;
    const socklen_t length = loopbackAddress(family, port, &storage);
    ::connect(fd, reinterpret_cast<sockaddr *>(&storage), length);
    return fd;
}

// Whether a listener's accept queue is full: TCP_INFO of a listening socket
// gives the queue's length and its limit.
bool acceptQueueFull(int listener)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return false;
    }
    return info.tcpi_unacked > info.tcpi_sacked;
}

class IpLiveTest : public ::testing::TestWithParam<Family>
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        int port = 0;
        const int fd = boundSocket(GetParam(), port);
        if (fd < 0) {
            GTEST_SKIP() << "no loopback address " << GetParam().address << " here";
        }
        ::close(fd);
    }

    // ipLive must say false and only after the whole time-out.
    static void expectFalseAfterFullWait(const QString &address, int port)
    {
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(QUIHelper::ipLive(address, port, 500));
        EXPECT_GE(timer.elapsed(), 480);
        EXPECT_LT(timer.elapsed(), 10000);
    }
};

TEST_P(IpLiveTest, ListeningPortAnswersAtOnce)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QString::fromLatin1(GetParam().address)), 0));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(QUIHelper::ipLive(QString::fromLatin1(GetParam().address), server.serverPort(), 5000));
    EXPECT_LT(timer.elapsed(), 4000);
}

TEST_P(IpLiveTest, RefusedPortWaitsForTheWholeTimeOut)
{
    int port = 0;
    const int fd = boundSocket(GetParam(), port);  // bound, not listening: refused
    ASSERT_GE(fd, 0);
    expectFalseAfterFullWait(QString::fromLatin1(GetParam().address), port);
    ::close(fd);
}

TEST_P(IpLiveTest, SilentPortWaitsForTheWholeTimeOut)
{
    int port = 0;
    const int listener = boundSocket(GetParam(), port);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Fill the accept queue that nobody drains; further handshakes get no answer.
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(startConnect(GetParam(), port));
    }
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return acceptQueueFull(listener); }));
    expectFalseAfterFullWait(QString::fromLatin1(GetParam().address), port);
    for (int fd : clients) {
        ::close(fd);
    }
    ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(Loopback, IpLiveTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family> &info) {
                             return info.param.domain == AF_INET ? std::string("IPv4") : std::string("IPv6");
                         });

// ---- local addresses, in a network namespace of their own ----

const char kLocalChild[] = "localip";

TEST(LocalChild, DISABLED_Print)
{
    ASSERT_TRUE(helpertest::isChild(kLocalChild));
    helpertest::ensureApp();
    printf("LOCALIPS=[%s]\nLOCALIP=[%s]\n", qPrintable(QUIHelper::getLocalIPs().join(QLatin1Char(','))),
           qPrintable(QUIHelper::getLocalIP()));
}

TEST(LocalIp, PrefersA192AddressElseLoopback)
{
    const QString script =
        QStringLiteral(OSTREL_SOURCE_DIR) + QStringLiteral("/tools/testnet/testnet.sh");
    ASSERT_TRUE(QFileInfo(script).isExecutable()) << script.toStdString();

    struct Row {
        QStringList addresses;
        const char *ips;
        const char *ip;
    };
    const Row rows[] = {
        {{QStringLiteral("veth0=10.1.2.3/24")}, "10.1.2.3", "127.0.0.1"},
        {{QStringLiteral("veth0=10.1.2.3/24"), QStringLiteral("veth0=192.168.50.2/24")}, "10.1.2.3,192.168.50.2",
         "192.168.50.2"},
    };
    QProcessEnvironment env = helpertest::childEnvironment(kLocalChild);
    for (const Row &row : rows) {
        QStringList args;
        for (const QString &address : row.addresses) {
            args << QStringLiteral("-a") << address;
        }
        args << QStringLiteral("--") << helpertest::selfExe()
             << helpertest::childArgs(QStringLiteral("LocalChild.DISABLED_Print"));
        const helpertest::ChildResult child = helpertest::runProcess(script, args, env);
        ASSERT_TRUE(child.finished) << child.output.constData();
        if (child.exitCode == 77) {
            GTEST_SKIP() << "no network namespace here: " << child.output.constData();
        }
        ASSERT_EQ(child.exitCode, 0) << child.output.constData();
        EXPECT_TRUE(child.output.contains(QByteArray("LOCALIPS=[") + row.ips + "]")) << child.output.constData();
        EXPECT_TRUE(child.output.contains(QByteArray("LOCALIP=[") + row.ip + "]")) << child.output.constData();
    }
}

}  // namespace
